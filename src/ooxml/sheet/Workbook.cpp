/*
 * Guards what a workbook may contain: acceptable, mutually distinct sheet names and a bounded
 * total of cells and text. Adding and renaming both collect the names of the other sheets and pass
 * them to one check, whose non-empty answer becomes the exception text, so a refused name leaves
 * the book unchanged. Comparing names and measuring their length both start by decoding UTF-8 into
 * code points.
 */
#include "ooxml/sheet/Workbook.h"

#include <stdexcept>

namespace pelmatic::ooxml {
namespace {

/// Decodes UTF-8 leniently (a stray byte counts as one character).
std::vector<char32_t> Decode(std::string_view text)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow, and each of those adds six bits: C3 A9 gives
        // 3 << 6 | 0x29, which is E9.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t cp = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
        // A sequence cut off by the end of the text is taken as one single byte, so the loop below
        // stays inside the text.
        if (extra && i + static_cast<std::size_t>(extra) >= text.size())
            extra = 0, cp = b;
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

/// Folds case for the comparison of sheet names: ASCII, Latin-1, Cyrillic.
char32_t Fold(char32_t c)
{
    // Lower case lies 32 higher in these ranges; D7 is the multiplication sign, which has no case.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    // This Cyrillic block has its lower case 80 higher: 0x401 folds to 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

bool SameNameFolded(std::string_view a, std::string_view b)
{
    auto x = Decode(a), y = Decode(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (Fold(x[i]) != Fold(y[i]))
            return false;
    return true;
}

} // namespace

bool SameSheetName(std::string_view a, std::string_view b)
{
    return SameNameFolded(a, b);
}

std::size_t Utf16Length(std::string_view text)
{
    std::size_t n = 0;
    for (char32_t c : Decode(text))
        n += c > 0xFFFF ? 2 : 1;
    return n;
}

std::string CheckSheetName(const std::string& name, const std::vector<std::string>& others)
{
    if (name.empty())
        return "имя листа не может быть пустым";
    if (Utf16Length(name) > 31)
        return "имя листа длиннее 31 знака";
    for (char c : name)
        if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\')
            return "имя листа содержит один из знаков [ ] : * ? / \\";
    // front() and back() need a non-empty name, which the first check ensures.
    if (name.front() == '\'' || name.back() == '\'')
        return "имя листа не может начинаться или заканчиваться апострофом";
    if (SameSheetName(name, "History"))
        return "имя листа \"History\" зарезервировано";
    for (const auto& other : others)
        if (SameSheetName(name, other))
            return "лист с именем \"" + name + "\" уже есть в книге";
    return {};
}

void CheckBookSize(const Workbook& book, const std::string& origin)
{
    std::size_t cells = 0, text = 0;
    for (const auto& sheet : book.Sheets()) {
        cells += sheet->Cells().size();
        text += sheet->TextBytes();
    }
    if (cells > MaxBookCells || text > MaxBookTextBytes)
        throw PackageError(origin + ": в книге больше " + std::to_string(MaxBookCells) + " ячеек или " +
                           std::to_string(MaxBookTextBytes >> 20) + " МиБ текста; файл отвергнут");
}

Worksheet& Workbook::AddSheet(const std::string& name)
{
    std::vector<std::string> names;
    for (const auto& s : m_sheets)
        names.push_back(s->Name());
    if (auto why = CheckSheetName(name, names); !why.empty())
        throw std::invalid_argument(why);
    m_sheets.push_back(std::make_shared<Worksheet>(name));
    // Sheets are held by shared_ptr, so the reference survives later growth of the vector.
    return *m_sheets.back();
}

void Workbook::RenameSheet(Worksheet& sheet, const std::string& name)
{
    std::vector<std::string> names;
    // The sheet's own name is left out, so that changing only its letter case is not refused as a
    // duplicate.
    for (const auto& s : m_sheets)
        if (s.get() != &sheet)
            names.push_back(s->Name());
    if (auto why = CheckSheetName(name, names); !why.empty())
        throw std::invalid_argument(why);
    sheet.SetName(name);
}

} // namespace pelmatic::ooxml
