/*
 * Splits a part held in memory into start, end and text events by moving one offset, m_pos,
 * forward through it. Next looks at the bytes there and hands start tags to ParseStartTag; the
 * stack of open names lets it match end tags, limit depth and tell content from what lies outside
 * the root. Names and raw attribute values are views into the caller's buffer, so it must stay
 * alive; references are decoded only for text events and attributes asked for. ReadElementText and
 * SkipElement run Next in a loop and expect a start element to be current.
 */
#include "ooxml/package/XmlPull.h"

#include "ooxml/package/Package.h"
#include "ooxml/package/Xml.h"
#include "text/Utf8.h"

#include <charconv>

namespace pelmatic::ooxml {
namespace {

constexpr std::size_t MaxDepth = MaxElementDepth;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Stops at delimiters instead of applying the full XML name rules: a colon passes, so a prefix
// stays in the name, and so do the bytes of non-ASCII UTF-8 letters.
bool IsNameChar(char c)
{
    return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

} // namespace

XmlPull::XmlPull(std::string_view text, std::string origin) : m_in(text), m_origin(std::move(origin))
{
    // Neither byte can occur in UTF-8, while a UTF-16 byte order mark starts with one of them.
    if (m_in.size() >= 2 && (static_cast<unsigned char>(m_in[0]) == 0xFF || static_cast<unsigned char>(m_in[0]) == 0xFE))
        Fail("XML не в кодировке UTF-8");
    // Left in place, the UTF-8 mark would reach Next as text outside the root and be refused.
    if (m_in.size() >= 3 && m_in.substr(0, 3) == "\xEF\xBB\xBF")
        m_pos = 3;
}

// The position is the byte offset the reader has reached; for a bad reference in text that is
// already the end of the run, since Next moves on before decoding.
void XmlPull::Fail(const std::string& what) const
{
    throw PackageError(m_origin + ": " + what + " (позиция " + std::to_string(m_pos) + ")");
}

std::string_view XmlPull::Local() const
{
    return LocalName(m_name);
}

void XmlPull::Decode(std::string_view raw, std::string& out) const
{
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') { // line ends are normalised as XML requires
            out += '\n';
            // Takes "\r\n" as one line end. A carriage return written as &#13; goes through the
            // reference branch and is kept.
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const auto semi = raw.find(';', i);
        // The longest code point without leading zeros, &#x10FFFF;, has its semicolon 9 characters
        // on, so 12 leaves some room for zeros.
        if (semi == std::string_view::npos || semi - i > 12)
            Fail("неверная ссылка на символ");
        const std::string_view ref = raw.substr(i + 1, semi - i - 1);
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            std::uint32_t cp = 0;
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const char* b = ref.data() + (hex ? 2 : 1);
            const char* e = ref.data() + ref.size();
            auto [p, ec] = std::from_chars(b, e, cp, hex ? 16 : 10);
            // Refuses digits followed by anything else, overflow, zero, surrogates and values past
            // the Unicode range. For &#x41; the digits start after "#x" and give 65.
            if (ec != std::errc() || p != e || b == e || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
                Fail("неверная ссылка на символ");
            text::AppendEncoded(out, cp);
        } else {
            Fail("неизвестная сущность &" + std::string(ref) + ";");
        }
        i = semi;
    }
}

void XmlPull::ParseStartTag()
{
    // m_pos is just past '<'.
    const std::size_t nameStart = m_pos;
    while (m_pos < m_in.size() && IsNameChar(m_in[m_pos]))
        ++m_pos;
    if (m_pos == nameStart)
        Fail("неверный тег");
    m_name = m_in.substr(nameStart, m_pos - nameStart);
    m_attributes.clear();
    for (;;) {
        while (m_pos < m_in.size() && IsSpace(m_in[m_pos]))
            ++m_pos;
        if (m_pos >= m_in.size())
            Fail("тег не закрыт");
        const char c = m_in[m_pos];
        if (c == '>') {
            ++m_pos;
            break;
        }
        if (c == '/') {
            if (m_pos + 1 >= m_in.size() || m_in[m_pos + 1] != '>')
                Fail("неверный тег");
            m_pos += 2;
            // The name is still pushed below; the next call of Next pops it and reports the end
            // without reading input.
            m_pendingEnd = true;
            break;
        }
        const std::size_t an = m_pos;
        while (m_pos < m_in.size() && IsNameChar(m_in[m_pos]))
            ++m_pos;
        if (m_pos == an)
            Fail("неверный атрибут");
        const std::string_view attrName = m_in.substr(an, m_pos - an);
        while (m_pos < m_in.size() && IsSpace(m_in[m_pos]))
            ++m_pos;
        if (m_pos >= m_in.size() || m_in[m_pos] != '=')
            Fail("неверный атрибут");
        ++m_pos;
        while (m_pos < m_in.size() && IsSpace(m_in[m_pos]))
            ++m_pos;
        if (m_pos >= m_in.size() || (m_in[m_pos] != '"' && m_in[m_pos] != '\''))
            Fail("неверный атрибут");
        // Only the same quote closes the value, so the other kind may stand inside it.
        const char quote = m_in[m_pos++];
        const auto end = m_in.find(quote, m_pos);
        if (end == std::string_view::npos)
            Fail("атрибут не закрыт");
        const std::string_view value = m_in.substr(m_pos, end - m_pos);
        if (value.find('<') != std::string_view::npos)
            Fail("неверный атрибут");
        m_attributes.emplace_back(attrName, value);
        m_pos = end + 1;
    }
    if (m_stack.empty() && m_seenRoot)
        Fail("второй корневой элемент");
    m_seenRoot = true;
    // Tested before the push: the 256th open element is accepted, the 257th refused.
    if (m_stack.size() >= MaxDepth)
        Fail("слишком глубокая вложенность элементов");
    m_stack.push_back(m_name);
}

XmlPull::Event XmlPull::Next()
{
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_name = m_stack.back();
        m_stack.pop_back();
        return Event::EndElement;
    }
    // Loops past what yields no event: instructions, the XML declaration, comments and white space
    // outside the root.
    for (;;) {
        if (m_pos >= m_in.size()) {
            if (!m_stack.empty())
                Fail("документ оборван");
            if (!m_seenRoot)
                Fail("документ пуст");
            return Event::End;
        }
        // White space between elements is reported as text too, and a comment or CDATA section
        // splits character data into several events.
        if (m_in[m_pos] != '<') {
            const auto lt = m_in.find('<', m_pos);
            const std::size_t end = lt == std::string_view::npos ? m_in.size() : lt;
            const std::string_view raw = m_in.substr(m_pos, end - m_pos);
            m_pos = end;
            if (m_stack.empty()) {
                for (char c : raw)
                    if (!IsSpace(c))
                        Fail("текст вне корневого элемента");
                continue;
            }
            Decode(raw, m_text);
            return Event::Text;
        }
        const std::string_view rest = m_in.substr(m_pos);
        if (rest.starts_with("<?")) {
            const auto end = m_in.find("?>", m_pos + 2);
            if (end == std::string_view::npos)
                Fail("инструкция не закрыта");
            m_pos = end + 2;
            continue;
        }
        if (rest.starts_with("<!--")) {
            // Searching after the four opening characters keeps the dashes of "<!-->" from closing
            // the comment.
            const auto end = m_in.find("-->", m_pos + 4);
            if (end == std::string_view::npos)
                Fail("комментарий не закрыт");
            m_pos = end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (m_stack.empty())
                Fail("CDATA вне корневого элемента");
            const auto end = m_in.find("]]>", m_pos + 9);
            if (end == std::string_view::npos)
                Fail("CDATA не закрыт");
            // References are not expanded in CDATA, so Decode is bypassed and "&amp;" stays five
            // characters.
            m_text.assign(m_in.substr(m_pos + 9, end - m_pos - 9));
            m_pos = end + 3;
            return Event::Text;
        }
        // Must follow the comment and CDATA tests, which share this prefix. With no declarations
        // accepted, Decode needs only the five predefined entities.
        if (rest.starts_with("<!"))
            Fail("XML с объявлением DOCTYPE не принимается");
        if (rest.starts_with("</")) {
            m_pos += 2;
            const std::size_t nameStart = m_pos;
            while (m_pos < m_in.size() && IsNameChar(m_in[m_pos]))
                ++m_pos;
            const std::string_view name = m_in.substr(nameStart, m_pos - nameStart);
            while (m_pos < m_in.size() && IsSpace(m_in[m_pos]))
                ++m_pos;
            if (m_pos >= m_in.size() || m_in[m_pos] != '>')
                Fail("неверный закрывающий тег");
            ++m_pos;
            if (m_stack.empty() || m_stack.back() != name)
                Fail("закрывающий тег </" + std::string(name) + "> не соответствует открытому");
            m_name = name;
            // Popped before returning, so at an end event Depth no longer counts the element; the
            // loops below rely on this.
            m_stack.pop_back();
            return Event::EndElement;
        }
        ++m_pos;
        ParseStartTag();
        return Event::StartElement;
    }
}

// Compares the whole name, prefix included. An absent attribute gives nullopt, an empty one an
// empty string.
std::optional<std::string> XmlPull::Attribute(std::string_view qualifiedName) const
{
    for (const auto& [name, raw] : m_attributes) {
        if (name == qualifiedName) {
            std::string out;
            Decode(raw, out);
            return out;
        }
    }
    return std::nullopt;
}

std::string XmlPull::ReadElementText()
{
    std::string text;
    // Counts the element itself. From depth 3, a child goes to 4 and back to 3; only the element's
    // own end gives 2. An empty element ends at once and returns an empty string.
    const std::size_t depth = m_stack.size();
    for (;;) {
        const Event e = Next();
        if (e == Event::Text)
            text += m_text;
        else if (e == Event::EndElement && m_stack.size() < depth)
            return text;
        else if (e == Event::End)
            Fail("документ оборван");
    }
}

void XmlPull::SkipElement()
{
    const std::size_t depth = m_stack.size();
    for (;;) {
        const Event e = Next();
        if (e == Event::EndElement && m_stack.size() < depth)
            return;
        // Next itself fails when input ends with elements open, so this is met only when the call
        // began with none open, and it keeps the loop from running forever.
        if (e == Event::End)
            Fail("документ оборван");
    }
}

} // namespace pelmatic::ooxml
