/*
 * Checks, stores and prints the designations of the standards that a protocol names. Text from
 * outside enters through ParseDesignationSetting, which trims it, lets DesignationProblem refuse
 * it and only then writes the settings field that the table entry points to. Printing runs the
 * other way: the part and method select a table entry, its field is read, and an empty field
 * becomes the entry's default before the hyphens are made no-break.
 */
#include "protocol/StandardDesignations.h"

#include "protocol/PrintedNumbers.h"
#include "text/Utf8.h"

#include <cstdio>

namespace pelmatic::protocol {

namespace {

// Pads to at least four hex digits, so a tab reads U+0009. Even eight digits with the prefix and
// terminator take 11 of the 16 bytes.
std::string CodeText(char32_t c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

/// Characters that change the order in which the text reads without being seen: the embeddings,
/// overrides and isolates of the bidirectional algorithm and its marks.
bool ReordersText(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

} // namespace

// The reference points into the constant table, so it stays valid for the whole run.
const DesignationSetting& DesignationSettingOf(StandardPart part, NormsMethod norms)
{
    for (const DesignationSetting& setting : DesignationSettings)
        if (setting.Part == part && setting.Norms == norms)
            return setting;
    return DesignationSettings[0]; // every pair has its setting: not reached
}

std::string DesignationProblem(std::string_view text)
{
    const std::u32string decoded = text::DecodeUtf8(text);
    // Decoding and encoding again must give the same bytes; any difference means the input was not
    // well-formed UTF-8.
    if (text::EncodeUtf8(decoded) != text)
        return "текст не в кодировке UTF-8";
    // Counts decoded characters, not bytes: a Cyrillic letter takes two bytes in UTF-8 but counts
    // once.
    if (decoded.size() > MaxDesignationCharacters)
        return "не более " + std::to_string(MaxDesignationCharacters) + " знаков, а в тексте " +
               std::to_string(decoded.size());
    for (const char32_t c : decoded) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            return "управляющий символ " + CodeText(c) +
                   " недопустим: обозначение печатается в протоколе одной строкой текста";
        if (ReordersText(c))
            return "символ направления письма " + CodeText(c) + " недопустим: он меняет порядок, в котором читается "
                   "текст";
        if (c == 0xFFFE || c == 0xFFFF)
            return "символ " + CodeText(c) + " недопустим";
    }
    if (text.find("{{") != std::string_view::npos)
        return "«{{» недопустимо: так в шаблонах протокола начинаются поля для подстановки";
    return {};
}

std::string ParseDesignationSetting(const DesignationSetting& setting, std::string_view text,
                                    EvaluationSettings& settings)
{
    // With no character other than blanks, `first` is npos and the trimmed view is empty, which
    // passes the check and clears the field.
    const std::size_t first = text.find_first_not_of(" \t");
    const std::string_view trimmed =
        first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // The check sees the trimmed text: a tab at either end is dropped, one in the middle is
    // refused as a control character.
    if (const std::string problem = DesignationProblem(trimmed); !problem.empty())
        return "Обозначение стандарта (" + std::string(setting.Name) + "): " + problem + ".";
    settings.*setting.Field = std::string(trimmed);
    return {};
}

std::string PrintedDesignation(const DesignationSetting& setting, std::string_view value)
{
    return NoBreakDesignation(value.empty() ? setting.Default : value);
}

std::string PrintedDesignation(const EvaluationSettings& settings, StandardPart part, NormsMethod norms)
{
    const DesignationSetting& setting = DesignationSettingOf(part, norms);
    return PrintedDesignation(setting, settings.*setting.Field);
}

std::string PrintedOrDefault(const std::string& printed, StandardPart part, NormsMethod norms)
{
    // A non-empty `printed` already has its no-break hyphens and is returned unchanged.
    return printed.empty() ? PrintedDesignation(DesignationSettingOf(part, norms), "") : printed;
}

} // namespace pelmatic::protocol
