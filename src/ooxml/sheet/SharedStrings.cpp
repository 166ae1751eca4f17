/*
 * Builds a table of distinct strings for writing and reads such a table back. Add and Xml share
 * the object's state: m_index maps a text to its position in m_strings, and the two grow together.
 * Parse is static and touches neither; it returns the strings in file order after passing them
 * through DecodeStringEscapes.
 */
#include "ooxml/sheet/SharedStrings.h"

#include "ooxml/package/Package.h"
#include "ooxml/package/Xml.h"
#include "ooxml/package/XmlPull.h"

namespace pelmatic::ooxml {
std::string DecodeStringEscapes(std::string text)
{
    if (text.find("_x") == std::string::npos)
        return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape is seven characters long: for _x000A_ the byte 10 is written, i moves by 6 and
        // the loop adds the last step. Codes from 0x80 up stay as written.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned value = 0;
            bool hex = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const char c = text[k];
                value <<= 4;
                if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
                else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
                else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
                else hex = false;
            }
            if (hex && value < 0x80) {
                out += static_cast<char>(value);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::uint32_t SharedStrings::Add(std::string_view text)
{
    ++m_references;
    // The size before insertion is the index a new text gets; for a known text emplace keeps the
    // old entry. Adding a, b, a returns 0, 1, 0, and Xml then reports count 3 and uniqueCount 2.
    auto [it, added] = m_index.emplace(std::string(text), static_cast<std::uint32_t>(m_strings.size()));
    if (added)
        m_strings.emplace_back(text);
    return it->second;
}

std::string SharedStrings::Xml() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                      std::to_string(m_references) + "\" uniqueCount=\"" + std::to_string(m_strings.size()) + "\">";
    for (const auto& s : m_strings) {
        // Without xml:space, a reader may drop the outer spaces.
        const bool keepSpace = !s.empty() && (s.front() == ' ' || s.back() == ' ' || s.find('\n') != std::string::npos);
        out += keepSpace ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        AppendEscaped(out, s);
        out += "</t></si>";
    }
    out += "</sst>";
    return out;
}

std::vector<std::string> SharedStrings::Parse(const std::string& bytes, const std::string& origin)
{
    std::vector<std::string> strings;
    XmlPull xml(bytes, origin);
    std::string current;
    bool inItem = false;
    for (auto e = xml.Next(); e != XmlPull::Event::End; e = xml.Next()) {
        if (e != XmlPull::Event::StartElement) {
            if (e == XmlPull::Event::EndElement && inItem && xml.Local() == "si") {
                if (strings.size() >= MaxStrings)
                    throw PackageError(origin + ": строк больше, чем " + std::to_string(MaxStrings) + "; файл отвергнут");
                // An empty item is stored too, because cells refer to strings by position and a
                // gap would shift the later ones.
                strings.push_back(DecodeStringEscapes(std::move(current)));
                current.clear();
                inItem = false;
            }
            continue;
        }
        const auto local = xml.Local();
        if (local == "si") {
            inItem = true;
        } else if (inItem && local == "t") {
            current += xml.ReadElementText();
        } else if (inItem && (local == "rPh" || local == "phoneticPr")) {
            // Phonetic runs contain t elements, which would otherwise be joined to the text.
            xml.SkipElement();
        }
    }
    return strings;
}

} // namespace pelmatic::ooxml
