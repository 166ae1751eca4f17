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
