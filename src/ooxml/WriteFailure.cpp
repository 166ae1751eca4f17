/*
 * Builds the message shown when a document cannot be written. WriteFailureText takes path, failed
 * step and reason from a PublishError, and falls back to what() for other exceptions or an empty
 * path. Texts go through Sentence, while the path is inserted unaltered.
 */
#include "ooxml/WriteFailure.h"

#include "platform/FilePublish.h"
#include "text/Utf8.h"

namespace pelmatic::ooxml {

namespace {

char32_t Capital(char32_t c)
{
    // Both ranges lie 32 above their capitals: 0x43F becomes 0x41F.
    if ((c >= U'a' && c <= U'z') || (c >= 0x430 && c <= 0x44F))
        return c - 32;
    // Here the distance is 80: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    return c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string Sentence(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return {};
    // Only the first character is decoded: the rest stays byte for byte as the system gave it.
    std::size_t first = 1;
    // Takes in the whole first character: for "не" first ends at 2.
    while (first < text.size() && text::IsContinuation(text[first]))
        ++first;
    std::u32string letter = text::DecodeUtf8(text.substr(0, first));
    // A first character that does not decode to exactly one code point is copied unchanged.
    std::string out = letter.size() == 1 ? text::EncodeUtf8(std::u32string(1, Capital(letter.front())))
                                         : std::string(text.substr(0, first));
    out += text.substr(first);
    if (out.back() != '.' && out.back() != '!' && out.back() != '?')
        out += '.';
    return out;
}

std::string WriteFailureText(std::string_view headline, const std::exception& failure)
{
    std::string out = Sentence(headline);
    const auto* publish = dynamic_cast<const platform::PublishError*>(&failure);
    if (!publish || publish->Path().empty())
        return out + " " + Sentence(failure.what());
    out += "\n" + publish->Path() + "\n" + Sentence(publish->Failed());
    // A blank reason becomes an empty sentence and adds no trailing space.
    if (const std::string reason = Sentence(publish->Reason()); !reason.empty())
        out += " " + reason;
    return out;
}

} // namespace pelmatic::ooxml
