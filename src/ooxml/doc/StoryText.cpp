#include "ooxml/doc/StoryText.h"

#include "ooxml/doc/Xml.h"

#include <cstring>

namespace pelmatic::ooxml::doc {
namespace {

bool Is(pugi::xml_node node, const char* name)
{
    return std::strcmp(node.name(), name) == 0;
}

/// Elements whose content is read as if it stood in their place.
bool IsTransparent(pugi::xml_node node)
{
    static const char* const names[] = {"w:hyperlink", "w:smartTag", "w:customXml", "w:ins", "w:fldSimple",
                                        "w:moveTo", "w:dir", "w:bdo"};
    for (auto* name : names)
        if (Is(node, name))
            return true;
    return false;
}

} // namespace

pugi::xml_node Enclosing(pugi::xml_node node, const char* name)
{
    for (; node; node = node.parent())
        if (Is(node, name))
            return node;
    return {};
}

StoryText::StoryText(pugi::xml_node root)
{
    for (auto child : root.children())
        ReadBlock(child);
}

void StoryText::Add(char32_t c, pugi::xml_node node, std::uint32_t offset, CharKind kind)
{
    m_text += c;
    m_refs.push_back({node, offset, kind});
}

void StoryText::ReadBlock(pugi::xml_node node)
{
    if (Is(node, "w:p")) {
        for (auto child : node.children())
            ReadInline(child);
        Add(U'\r', node, 0, CharKind::ParagraphEnd);
    } else if (Is(node, "w:tbl")) {
        for (auto row : node.children())
            ReadBlock(row);
    } else if (Is(node, "w:tr")) {
        for (auto cell : node.children())
            ReadBlock(cell);
    } else if (Is(node, "w:tc")) {
        for (auto child : node.children())
            ReadBlock(child);
        Add(U'\a', node, 0, CharKind::CellEnd);
    } else if (Is(node, "w:sdt")) {
        ReadBlock(node.child("w:sdtContent"));
    } else if (Is(node, "w:sdtContent") || Is(node, "w:customXml") || Is(node, "w:ins")) {
        for (auto child : node.children())
            ReadBlock(child);
    }
}

void StoryText::ReadInline(pugi::xml_node node)
{
    if (Is(node, "w:r")) {
        for (auto child : node.children()) {
            if (Is(child, "w:t")) {
                const auto text = DecodeUtf8(child.text().get());
                for (std::uint32_t i = 0; i < text.size(); ++i)
                    Add(text[i], child, i, CharKind::Text);
            } else if (Is(child, "w:tab") || Is(child, "w:ptab")) {
                Add(U'\t', child, 0, CharKind::Tab);
            } else if (Is(child, "w:br") || Is(child, "w:cr")) {
                Add(U'\v', child, 0, CharKind::Break);
            } else if (Is(child, "w:noBreakHyphen")) {
                Add(U'\u2011', child, 0, CharKind::Object);
            } else if (Is(child, "w:drawing") || Is(child, "w:pict") || Is(child, "w:object") ||
                       Is(child, "mc:AlternateContent") || Is(child, "w:sym")) {
                Add(U'\uFFFC', child, 0, CharKind::Object);
            }
        }
    } else if (Is(node, "w:sdt")) {
        for (auto child : node.child("w:sdtContent").children())
            ReadInline(child);
    } else if (IsTransparent(node)) {
        for (auto child : node.children())
            ReadInline(child);
    }
}

std::size_t StoryText::FirstIndexIn(pugi::xml_node node) const
{
    for (std::size_t i = 0; i < m_refs.size(); ++i)
        for (auto n = m_refs[i].node; n; n = n.parent())
            if (n == node)
                return i;
    return m_refs.size();
}

} // namespace pelmatic::ooxml::doc
