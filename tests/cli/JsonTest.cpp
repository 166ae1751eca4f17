// The JSON writer of the command line: numbers that read back exactly, strings that stay valid.

#include "cli/Json.h"

#include "text/Utf8.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

namespace {

using pelmatic::cli::JsonNumber;
using pelmatic::cli::JsonString;
using pelmatic::cli::JsonWriter;
using pelmatic::cli::PathBytesText;
using pelmatic::cli::PathFromArgument;
using pelmatic::text::IsValidUtf8;

TEST(JsonNumberTest, PrintsSeventeenSignificantDigitsAndNamesNonFiniteValues)
{
    // Seventeen significant digits are enough to identify any double, hence the long form of 0.1,
    // while 230 gets no padding zeros. Negative zero keeps its sign. JSON has no literal for NaN
    // or infinity, so these become quoted strings.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},
        {230.0, "230"},
        {0.1, "0.10000000000000001"},
        {-0.0, "-0"},
        {1e300, "1.0000000000000001e+300"},
        {228.60484313964844, "228.60484313964844"},
        {std::numeric_limits<double>::quiet_NaN(), "\"nan\""},
        {std::numeric_limits<double>::infinity(), "\"inf\""},
        {-std::numeric_limits<double>::infinity(), "\"-inf\""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(JsonNumber(value), text);
}

TEST(JsonNumberTest, EveryFiniteValueReadsBackToTheSameDouble)
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937_64 random(3);
    for (int k = 0; k < 200000; ++k) {
        std::uint64_t bits = random();
        double value;
        // Random bit patterns instead of random numbers spread the test over all exponents, tiny
        // and huge alike. memcpy reinterprets the bits without breaking the aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        const std::string text = JsonNumber(value);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        // Read back by a second parser, so the text must be valid JSON as well as something strtod
        // accepts. ASSERT stops at the first bad value instead of reporting thousands.
        ASSERT_EQ(nlohmann::json::parse(text).get<double>(), value) << text;
    }
    // The smallest subnormal, the smallest normal and the largest magnitudes, which random
    // patterns would hardly ever hit.
    const double extremes[] = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (const double value : extremes)
        EXPECT_EQ(nlohmann::json::parse(JsonNumber(value)).get<double>(), value);
}

TEST(JsonStringTest, EscapesWhatJsonNeedsAndKeepsValidUtf8)
{
    // Control characters below 0x20 must be escaped, but 0x7F may stand as it is. Strings with a
    // length are built that way so that an embedded zero does not end them. Each byte that is not
    // part of valid UTF-8 turns into one U+FFFD (EF BF BD), so the three-byte surrogate gives
    // three.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"Архив испорчен.", "\"Архив испорчен.\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},           // four-byte form
        {"a\xFFz", "\"a\xEF\xBF\xBDz\""},                      // stray byte
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // overlong '/'
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // surrogate
        {"\xD0", "\"\xEF\xBF\xBD\""},                          // cut short
    };
    for (const auto& [input, expected] : cases) {
        const std::string text = JsonString(input);
        EXPECT_EQ(text, expected);
        EXPECT_NO_THROW((void)nlohmann::json::parse(text)) << text;
    }
}

TEST(PathBytesTest, APathThatIsNotUtf8RoundTripsThroughItsText)
{
    // Only the offending bytes and '%' are escaped: E9 becomes %E9 and "100%" becomes "100%25".
    // Without the second, a literal percent sign could not be told from an escape when the text is
    // read back.
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/caf\xE9.IM2", "bytes:/tmp/caf%E9.IM2"},              // Latin-1
        {"\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB.IM2", "bytes:%CF%F0%EE%F2%EE%EA%EE%EB.IM2"}, // Windows-1251
        {"100%\xFF", "bytes:100%25%FF"},                          // '%' itself escaped
        {"Архив \xC0\xAF", "bytes:Архив %C0%AF"},                 // valid UTF-8 kept, overlong escaped
    };
    for (const auto& [path, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsValidUtf8(path));
        EXPECT_EQ(PathBytesText(path), text);
        // The text printed for a path can be given back as an argument and yields the same bytes.
        EXPECT_EQ(PathFromArgument(PathBytesText(path)), path);
        EXPECT_TRUE(IsValidUtf8(PathBytesText(path)));
    }
    // Other arguments are paths as they stand, also a "bytes:" one whose escapes are not whole.
    for (const std::string arg : {"archive.IM2", "bytes-archive.IM2", "bytes:50%", "bytes:%G1", "bytes:%4"})
        EXPECT_EQ(PathFromArgument(arg), arg);
    EXPECT_TRUE(IsValidUtf8("Протокол.docx"));

    std::ostringstream out;
    JsonWriter json(out);
    // The first path is valid and gets one key. The second is shown with U+FFFD, which loses the
    // byte, so a "pathBytes" key with the exact form follows it. The writer does not object to the
    // repeated key.
    json.beginObject().path("path", "ok.IM2").path("path", "caf\xE9").endObject();
    EXPECT_EQ(out.str(), "{\"path\":\"ok.IM2\",\"path\":\"caf\xEF\xBF\xBD\",\"pathBytes\":\"bytes:caf%E9\"}");
}

TEST(JsonWriterTest, PlacesCommasInNestedContainers)
{
    std::ostringstream out;
    JsonWriter json(out);
    // Covers the places where a comma is easily misplaced: after an empty container, between
    // siblings, and after a nested array closes. No comma may come between a key and its value.
    // 0xA00000FF is above the signed 32-bit range and must print as 2684354815.
    json.beginObject()
        .key("a")
        .beginArray()
        .value(1)
        .value("x")
        .beginObject()
        .endObject()
        .beginArray()
        .endArray()
        .endArray()
        .key("b")
        .value(std::uint64_t{0xA00000FFu})
        .key("c")
        .numbers({0.5, std::numeric_limits<double>::quiet_NaN()})
        .key("d")
        .null()
        .key("e")
        .value(true)
        .endObject();
    EXPECT_EQ(out.str(), R"({"a":[1,"x",{},[]],"b":2684354815,"c":[0.5,"nan"],"d":null,"e":true})");
    EXPECT_NO_THROW((void)nlohmann::json::parse(out.str()));
}

// A stream imbued with a locale that groups digits must not make "9000" into "9 000".
TEST(JsonWriterTest, IntegersIgnoreTheStreamLocale)
{
    // "\3" is the character with value 3, meaning groups of three digits, so plain stream output
    // would turn 1234567 into "1 234 567".
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return ' '; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::ostringstream out;
    // The locale takes ownership of the facet and deletes it, so there is no delete here.
    out.imbue(std::locale(std::locale::classic(), new Grouping));
    JsonWriter json(out);
    json.beginArray().value(std::uint64_t{9000}).value(std::int64_t{-1234567}).endArray();
    EXPECT_EQ(out.str(), "[9000,-1234567]");
}

} // namespace
