#ifndef PELMATIC_CLI_JSON_H
#define PELMATIC_CLI_JSON_H

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::cli {

/// Returns a number as JSON text that reads back to the same double (17 significant digits);
/// NaN and the infinities, which JSON cannot hold, become the strings "nan", "inf" and "-inf".
std::string JsonNumber(double value);

/// Returns a string as a quoted JSON string: quotes, backslashes and control characters escaped,
/// valid UTF-8 kept as it is, each byte of an invalid UTF-8 sequence replaced by U+FFFD.
std::string JsonString(std::string_view text);

/// The prefix of a path written byte for byte (PathBytesText); an argument that begins with it is read
/// back as that path.
inline constexpr std::string_view PathBytesPrefix = "bytes:";

/// Returns a path whose bytes are not valid UTF-8 in a form JSON carries exactly: "bytes:" followed by
/// the path, every byte outside a valid UTF-8 sequence and every '%' written as %XX (two upper-case hex
/// digits). Given back as an argument it names the same file.
std::string PathBytesText(std::string_view path);

/// Returns the path an argument names: one written as PathBytesText decoded into its bytes, any other
/// argument as it is (also one after "bytes:" whose %-escapes are not all two hex digits).
std::string PathFromArgument(std::string_view argument);

/// Writes compact JSON to a stream, placing the commas itself.
class JsonWriter final {
public:
    explicit JsonWriter(std::ostream& out) : m_out(out) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    /// Writes an object member's name; the next value is its value.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(double number);
    JsonWriter& value(std::uint64_t number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(unsigned number) { return value(std::uint64_t{number}); }
    JsonWriter& value(int number) { return value(std::int64_t{number}); }
    JsonWriter& value(bool flag);
    JsonWriter& null();
    /// Writes member `name` holding `path` and, when the path is not valid UTF-8 (the member's text then
    /// has U+FFFD in place of the bytes), member `name` + "Bytes" holding its PathBytesText.
    JsonWriter& path(std::string_view name, std::string_view path);
    /// Writes an array of numbers.
    JsonWriter& numbers(const std::vector<double>& values);

private:
    void separate();
    void open(char bracket);
    void close(char bracket);
    /// Writes an integer in plain digits; a stream's locale could group them ("9 000").
    template <typename Integer>
    void writeInteger(Integer number)
    {
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, number);
        m_out.write(text, result.ptr - text);
    }

    std::ostream& m_out;
    std::vector<bool> m_first; // per open container: nothing written in it yet
    bool m_afterKey = false;
};

} // namespace pelmatic::cli

#endif
