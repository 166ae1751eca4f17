/*
 * Lists what would make a document template load content from outside itself, as ready-made
 * Russian messages. The scan goes through the package part by part: relationship parts are
 * searched for external targets other than hyperlinks, and other XML parts are walked for fields
 * whose instruction starts with a linking keyword. Both paths append to one list, so messages
 * follow the order of the parts. Element and attribute names are compared without their namespace
 * prefix, so the prefix a template uses does not matter.
 */
#include "templatecheck/ExternalLinks.h"

#include "ooxml/package/Package.h"
#include "ooxml/package/Relationships.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <pugixml.hpp>
#include <string_view>

namespace pelmatic::templatecheck {

namespace {

/// The longest stretch of a field's instruction quoted in a message.
constexpr std::size_t QuotedInstruction = 200;

// Without a colon the whole name is returned; "w:fldChar" gives "fldChar".
std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal takes no end for b and would
    // read past a shorter one. Only ASCII letters are folded.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
}

/// What a relationship of `type` brings into the document, in the user's words.
std::string WhatIsLinked(std::string_view type)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 11> names = {{
        {"image", "рисунок, связанный с файлом"},
        {"oleObject", "связанный объект"},
        {"package", "связанный объект"},
        {"attachedTemplate", "присоединённый шаблон"},
        {"aFChunk", "вставка altChunk из внешнего файла"},
        {"subDocument", "вложенный документ"},
        {"frame", "кадр с внешним документом"},
        {"externalLinkPath", "связь с внешней книгой"},
        {"audio", "звук из внешнего файла"},
        {"video", "видео из внешнего файла"},
        {"mailMergeSource", "источник данных слияния"},
    }};
    // When the type has no slash, rfind gives npos, and adding 1 wraps to 0, so the whole type is
    // kept.
    const std::string_view last = type.substr(type.rfind('/') + 1);
    for (const auto& [name, text] : names)
        if (last == name)
            return std::string(text);
    // A type outside the table is still reported, under its own last segment, so an unfamiliar
    // kind of link does not pass silently.
    return "внешняя связь типа «" + std::string(last) + "»";
}

std::string Shortened(std::string text)
{
    // The unsigned parameter matters: as signed chars, the bytes of Cyrillic text would be
    // negative and be trimmed as if they were spaces.
    const auto notSpace = [](unsigned char c) { return c > ' '; };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    // The limit counts bytes, not characters, and the ellipsis is added on top of it.
    if (text.size() > QuotedInstruction) {
        text = text.substr(0, text::PrefixLength(text, QuotedInstruction)) + "…";
    }
    return text;
}

/// The field's name, the first word of its instruction, when it is one that links; empty otherwise.
std::string_view LinkingField(std::string_view instruction)
{
    static constexpr std::string_view linking[] = {"INCLUDETEXT", "INCLUDEPICTURE", "IMPORT", "LINK", "DDE", "DDEAUTO"};
    std::size_t begin = 0;
    while (begin < instruction.size() && static_cast<unsigned char>(instruction[begin]) <= ' ')
        ++begin;
    std::size_t end = begin;
    // A backslash or a quote also ends the word, so a keyword written directly against its switch
    // or argument is still recognised.
    while (end < instruction.size() && static_cast<unsigned char>(instruction[end]) > ' ' && instruction[end] != '\\' &&
           instruction[end] != '"')
        ++end;
    const std::string_view word = instruction.substr(begin, end - begin);
    // The whole word has to match, so HYPERLINK is not taken for LINK. The view returned points at
    // the table's literal and stays valid after the instruction is gone.
    for (const std::string_view name : linking)
        if (EqualsIgnoringCase(word, name))
            return name;
    return {};
}

/// Collects the linking fields of one XML part: w:fldSimple instructions, and the instructions of
/// complex fields gathered from their w:instrText runs between the begin and separate (or end) marks,
/// fields nested inside others each on their own.
class FieldScan final : public pugi::xml_tree_walker {
public:
    // Both arguments are kept by reference, so they must outlive the scan.
    FieldScan(const std::string& part, std::vector<std::string>& found) : m_part(part), m_found(found) {}

    bool for_each(pugi::xml_node& node) override
    {
        if (node.type() != pugi::node_element)
            return true;
        const std::string_view name = LocalName(node.name());
        if (name == "fldSimple") {
            Check(Attribute(node, "instr"));
        } else if (name == "fldChar") {
            const std::string_view kind = Attribute(node, "fldCharType");
            if (kind == "begin") {
                // The innermost open field is at the back. A nested field gathers its own
                // instruction there, and once it is popped the outer field goes on collecting
                // where it stopped.
                m_open.emplace_back();
            } else if (!m_open.empty() && (kind == "separate" || kind == "end")) {
                // The instruction is complete at the separate mark, or at the end mark when the
                // field has no result. The done flag keeps a field with both marks from being
                // reported twice.
                if (!m_open.back().done)
                    Check(m_open.back().instruction);
                m_open.back().done = true;
                if (kind == "end")
                    m_open.pop_back();
            }
        } else if ((name == "instrText" || name == "delInstrText") && !m_open.empty() && !m_open.back().done) {
            m_open.back().instruction += node.text().get();
        }
        // Returning false would stop the whole traversal, so uninteresting nodes return true too.
        return true;
    }

    // Called by pugixml once for each node it leaves and
    bool end(pugi::xml_node&) override
    {
        // A field left open at the part's end is looked at all the same.
        for (const Open& field : m_open)
            if (!field.done)
                Check(field.instruction);
        return true;
    }

private:
    struct Open {
        std::string instruction;
        bool done = false;
    };

    // Gives an empty view when the attribute is absent. The view points into the parsed document
    // and is valid only as long as that is.
    static std::string_view Attribute(const pugi::xml_node& node, std::string_view local)
    {
        for (const pugi::xml_attribute& a : node.attributes())
            if (LocalName(a.name()) == local)
                return a.value();
        return {};
    }

    void Check(std::string_view instruction)
    {
        const std::string_view field = LinkingField(instruction);
        if (field.empty())
            return;
        m_found.push_back("часть " + m_part + ": поле " + std::string(field) + " «" +
                          Shortened(std::string(instruction)) +
                          "» загружает файл или адрес при обновлении полей; протокол не должен обращаться к "
                          "чужим файлам и адресам: уберите поле, вставив его содержимое в шаблон");
    }

    const std::string& m_part;
    std::vector<std::string>& m_found;
    std::vector<Open> m_open;
};

/// The part a relationships part belongs to: "word/_rels/document.xml.rels" -> "word/document.xml".
std::string SourceOf(const std::string& relsPart)
{
    const std::size_t slash = relsPart.rfind("_rels/");
    // Cuts out the six characters of "_rels/" and then the five of ".rels". For the package's own
    // "_rels/.rels" nothing is left, so the relationships part itself is named instead.
    std::string name = relsPart.substr(0, slash) + relsPart.substr(slash + 6);
    name.resize(name.size() - 5);
    return name.empty() || name.ends_with('/') ? relsPart : name;
}

} // namespace

std::vector<std::string> FindExternalLinks(const ooxml::Package& package)
{
    std::vector<std::string> found;
    for (const std::string& part : package.PartNames()) {
        const bool rels = part.ends_with(".rels") && part.find("_rels/") != std::string::npos;
        if (!rels && !part.ends_with(".xml"))
            continue;
        pugi::xml_document xml;
        if (!xml.load_buffer(package.Read(part).data(), package.Read(part).size(), pugi::parse_default))
            continue; // the part's own check reports what does not parse
        if (!rels) {
            FieldScan scan(part, found);
            xml.traverse(scan);
            continue;
        }
        for (const pugi::xml_node& r : xml.document_element().children()) {
            // A relationship without TargetMode yields an empty string here and counts as
            // internal.
            if (LocalName(r.name()) != "Relationship" ||
                !EqualsIgnoringCase(r.attribute("TargetMode").value(), "External"))
                continue;
            const std::string_view type = r.attribute("Type").value();
            // A hyperlink is followed only when the reader clicks it, so it loads nothing on
            // opening. Testing the suffix covers every namespace the type may be written in.
            if (type.ends_with("/hyperlink"))
                continue;
            found.push_back("часть " + SourceOf(part) + ": " + WhatIsLinked(type) + " «" +
                            Shortened(r.attribute("Target").value()) +
                            "» загружается извне при открытии документа; протокол не должен обращаться к чужим "
                            "файлам и адресам: вставьте содержимое в шаблон, а не ссылкой");
        }
    }
    return found;
}

} // namespace pelmatic::templatecheck
