/*
 * Turns the text typed for one optional number into the ProtocolSettings field that NumberSetting
 * points to, or into a refusal quoting the bounds.
 */
#include "protocol/ProtocolSettings.h"

#include <charconv>

namespace pelmatic::protocol {

namespace {

// The shortest text of the value, with the decimal comma the messages use.
std::string NumberText(double value)
{
    char buffer[32];
    // to_chars writes no terminating null, so result.ptr marks the end; 0.1 becomes "0,1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (const std::size_t point = text.find('.'); point != std::string::npos)
        text[point] = ',';
    return text;
}

} // namespace

std::string ParseNumberSetting(const NumberSetting& setting, std::string_view text, ProtocolSettings& settings)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        (settings.*setting.Field).reset();
        return {};
    }
    // For " 16 " the first kept index is 1 and the last 2, giving length 2.
    const std::string_view number = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    double value = 0.0;
    // Both bounds are themselves accepted; a refusal leaves the field unchanged.
    if (!ParseSettingNumber(number, value) || value < setting.Min || value > setting.Max)
        return std::string(setting.Name) + ": введите число от " + NumberText(setting.Min) + " до " +
               NumberText(setting.Max) + " или оставьте поле пустым, не «" + std::string(text) + "».";
    settings.*setting.Field = value;
    return {};
}

} // namespace pelmatic::protocol
