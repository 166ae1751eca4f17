// UTF-8 as bytes: characters counted and cut whole, a character not yet complete left out, malformed input
// decoded to U+FFFD, case folding.

#include "text/Utf8.h"

#include <gtest/gtest.h>

namespace pelmatic::text {
namespace {

TEST(Utf8, CountsAndCutsWholeCharacters)
{
    const std::string text = "aЖ€😀"; // 1, 2, 3 and 4 bytes
    EXPECT_EQ(CountCharacters(text), 4u);
    EXPECT_EQ(CountCharacters("\x80\x80"), 0u) << "stray continuation bytes start no character";
    struct Case {
        std::size_t maxBytes;
        std::size_t prefix;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 3}, Case{4, 3}, Case{5, 3}, Case{6, 6},
                         Case{9, 6}, Case{10, 10}, Case{99, 10}}) {
        SCOPED_TRACE(c.maxBytes);
        EXPECT_EQ(PrefixLength(text, c.maxBytes), c.prefix);
    }
}

TEST(CompleteUtf8Length, LeavesOutOnlyACharacterNotYetComplete) {
    const struct {
        const char* text;
        std::size_t complete;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xD0", 0},         // first byte of "п"
        {"\xD0\xBF", 2},     // "п"
        {"a\xE2\x82", 1},    // "a" and two bytes of "€"
        {"\xE2\x82\xAC", 3}, // "€"
        {"\xF0\x9F\x98", 0}, // three bytes of a four-byte character
        {"\xF0\x9F\x98\x80", 4},
        {"\x80\x80\x80\x80", 4}, // stray continuation bytes: nothing to wait for
        {"a\xBF", 2},
        {"\xFF", 1}, // no UTF-8 at all
        {"\xD0\xBF\xC3", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(CompleteUtf8Length(c.text), c.complete);
    }
}

TEST(Utf8, DecodesMalformedInputToReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string decoded;
    };
    const Case cases[] = {
        {"valid", "aЖ€😀", U"aЖ€😀"},
        {"lone lead at the end", "a\xD0", U"a\uFFFD"},
        {"lead without continuation",
         "\xD0"
         "a",
         U"\uFFFDa"},
        {"stray continuation",
         "\x80"
         "a",
         U"\uFFFDa"},
        {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead that starts nothing", "\xF5\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x9F\xBF", U"\uFFFD\uFFFD\uFFFD"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"three bytes cut short", "\xE2\x82", U"\uFFFD\uFFFD"},
        {"the edges of each length", "\xC2\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         U"\u0080\uFFFF\U00010000\U0010FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded);
        // The check the JSON writer, the XML escaping and the CSV reader make agrees with the decoding.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.decoded.find(U'\uFFFD') == std::u32string::npos);
    }
    const std::u32string all = U"\u0001\u007F\u0080\u07FF\u0800\uFFFD\U00010000\U0010FFFF";
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(all)), all);
}

TEST(Utf8, FoldsAsciiLatin1AndCyrillicCapitals)
{
    EXPECT_EQ(FoldCase(U'Z'), U'z');
    EXPECT_EQ(FoldCase(U'À'), U'à');
    EXPECT_EQ(FoldCase(U'×'), U'×') << "the multiplication sign has no small letter";
    EXPECT_EQ(FoldCase(U'Ж'), U'ж');
    EXPECT_EQ(FoldCase(U'Ё'), U'ё');
    EXPECT_EQ(FoldCase(U'ж'), U'ж');
    EXPECT_EQ(FoldCase(U'7'), U'7');
}

} // namespace
} // namespace pelmatic::text
