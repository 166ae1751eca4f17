/*
 * Turns command-line text into record times and archive names, with no I/O of its own.
 * ParseArchiveAtTime splits its text and hands the right part to ParseRecordTime, which checks the
 * fixed layout first and then reads each field through digits. The two parsers return an error
 * text, empty on success, and write their output argument only once the whole text has been
 * accepted.
 */
#include "cli/RecordArg.h"

namespace pelmatic::cli {
namespace {

/// Reads `count` digits at `text[at]`; false when any of them is not a digit.
bool digits(std::string_view text, std::size_t at, std::size_t count, std::uint16_t& value)
{
    // The caller must make sure that `at + count` lies within `text`, since nothing here checks
    // it. Four digits give at most 9999, which fits the 16-bit field.
    unsigned result = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (text[k] < '0' || text[k] > '9')
            return false;
        result = result * 10 + static_cast<unsigned>(text[k] - '0');
    }
    value = static_cast<std::uint16_t>(result);
    return true;
}

} // namespace

std::string ParseRecordTime(std::string_view text, archive::SystemTime& time)
{
    const std::string error = "время записи нужно в виде YYYY-MM-DD hh:mm:ss, а не \"" + std::string(text) + "\"";
    // The length test comes first because the separator tests and digits index the text without
    // bounds checks.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return error;
    archive::SystemTime parsed;
    if (!digits(text, 0, 4, parsed.wYear) || !digits(text, 5, 2, parsed.wMonth) || !digits(text, 8, 2, parsed.wDay) ||
        !digits(text, 11, 2, parsed.wHour) || !digits(text, 14, 2, parsed.wMinute) ||
        !digits(text, 17, 2, parsed.wSecond))
        return error;
    time = parsed;
    return {};
}

bool HasArchiveExtension(std::string_view path)
{
    constexpr std::string_view extension = ".im2";
    if (path.size() < extension.size())
        return false;
    const std::string_view tail = path.substr(path.size() - extension.size());
    // Setting bit 0x20 turns 'M' (0x4D) into 'm' (0x6D) and leaves '.' (0x2E) and '2' (0x32)
    // alone, as they already have it.
    for (std::size_t i = 0; i < extension.size(); ++i)
        if ((tail[i] | 0x20) != extension[i])
            return false;
    return true;
}

std::string ParseArchiveAtTime(std::string_view text, ArchiveAtTime& out)
{
    const std::size_t at = text.rfind('@');
    // An '@' in first place would leave an empty archive name. One in last place gets through
    // here, but the empty time is then refused by its length.
    if (at == std::string_view::npos || at == 0)
        return "нужно ARCHIVE@TIME, а не \"" + std::string(text) + "\"";
    archive::SystemTime time;
    if (std::string error = ParseRecordTime(text.substr(at + 1), time); !error.empty())
        return error;
    out.Archive = std::string(text.substr(0, at));
    out.Time = time;
    return {};
}

} // namespace pelmatic::cli
