/*
 * Turns numbers, text and file paths into JSON, and reads paths back from command-line arguments.
 * A name or value first goes through separate(), which decides on a comma from two pieces of
 * state: m_first, with one flag per open container, and m_afterKey, set between a name and its
 * value. Text passes through JsonString and doubles through JsonNumber before reaching the stream.
 * Callers must pair each begin with its end and follow key() with one value.
 */
#include "cli/Json.h"

#include "text/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pelmatic::cli {

std::string JsonNumber(double value)
{
    if (std::isnan(value))
        return "\"nan\"";
    if (std::isinf(value))
        return value > 0 ? "\"inf\"" : "\"-inf\"";
    // to_chars does what %.17g does without looking at the locale.
    char text[40];
    // 17 digits make 0.1 come out as 0.10000000000000001. The longest results, such as
    // -2.2250738585072014e-308, take 24 characters, so 40 are enough and result.ec needs no test.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return std::string(text, result.ptr);
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string PathBytesText(std::string_view path)
{
    std::string out(PathBytesPrefix);
    for (std::size_t k = 0; k < path.size();) {
        const std::size_t length = text::SequenceLength(path, k);
        // A literal '%' is escaped although it is valid, because PathFromArgument reads every '%'
        // as the start of an escape: a%b becomes bytes:a%25b.
        if (length == 0 || path[k] == '%') {
            char escaped[4];
            // The cast keeps a byte such as 0xFF from being sign-extended to FFFFFFFF; the four
            // chars hold '%', two digits and the terminator.
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(path[k]));
            out += escaped;
            ++k;
            continue;
        }
        out.append(path.substr(k, length));
        k += length;
    }
    return out;
}

std::string PathFromArgument(std::string_view argument)
{
    if (!argument.starts_with(PathBytesPrefix))
        return std::string(argument);
    const std::string_view text = argument.substr(PathBytesPrefix.size());
    std::string path;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            path.push_back(text[k]);
            continue;
        }
        // Both digits must lie inside the text: for "%4" k + 2 is 2, equal to the size, so the
        // argument is returned whole, prefix included.
        if (k + 2 >= text.size())
            return std::string(argument);
        const int high = hexDigit(text[k + 1]);
        const int low = hexDigit(text[k + 2]);
        if (high < 0 || low < 0)
            return std::string(argument);
        path.push_back(static_cast<char>(high * 16 + low));
        k += 2;
    }
    return path;
}

std::string JsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t k = 0; k < text.size();) {
        const auto c = static_cast<unsigned char>(text[k]);
        const std::size_t length = text::SequenceLength(text, k);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so scanning resumes at the next one, and a valid character
            // right after a stray byte survives.
            ++k;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(k, length));
            k += length;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        ++k;
    }
    out.push_back('"');
    return out;
}

void JsonWriter::separate()
{
    // key() has already placed the comma and cleared the container's flag, so its value gets
    // neither.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_out << ',';
        m_first.back() = false;
    }
}

void JsonWriter::open(char bracket)
{
    // Must run before the push, since the comma belongs to the enclosing container, not to the new
    // one.
    separate();
    m_out << bracket;
    m_first.push_back(true);
}

void JsonWriter::close(char bracket)
{
    // The enclosing container needs no change here: open() or key() already marked it as
    // non-empty. m_first must not be empty, so an end without a begin is not allowed.
    m_first.pop_back();
    m_out << bracket;
}

JsonWriter& JsonWriter::beginObject()
{
    open('{');
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    close('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    open('[');
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    separate();
    m_out << JsonString(name) << ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text)
{
    separate();
    m_out << JsonString(text);
    return *this;
}

JsonWriter& JsonWriter::path(std::string_view name, std::string_view path)
{
    key(name).value(path);
    if (!text::IsValidUtf8(path))
        key(std::string(name) + "Bytes").value(PathBytesText(path));
    return *this;
}

JsonWriter& JsonWriter::value(double number)
{
    separate();
    m_out << JsonNumber(number);
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number)
{
    separate();
    writeInteger(number);
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number)
{
    separate();
    writeInteger(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    separate();
    m_out << (flag ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null()
{
    separate();
    m_out << "null";
    return *this;
}

JsonWriter& JsonWriter::numbers(const std::vector<double>& values)
{
    beginArray();
    for (const double v : values)
        value(v);
    return endArray();
}

} // namespace pelmatic::cli
