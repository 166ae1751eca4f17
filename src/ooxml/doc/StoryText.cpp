#include "ooxml/doc/StoryText.h"

#include "ooxml/doc/Xml.h"

#include <algorithm>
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

void StoryText::Add(char32_t c, pugi::xml_node node, CharKind kind)
{
    m_segmentOf.try_emplace(node.internal_object(), m_segments.size());
    m_segments.push_back({node, m_text.size(), 1, kind});
    m_text += c;
}

void StoryText::AddText(pugi::xml_node t)
{
    const auto before = m_text.size();
    AppendUtf8(m_text, t.text().get());
    const auto count = m_text.size() - before;
    if (count == 0)
        return;
    // A w:t beyond 4 Gi characters cannot come from a part within the size caps.
    m_segmentOf.try_emplace(t.internal_object(), m_segments.size());
    m_segments.push_back({t, before, static_cast<std::uint32_t>(count), CharKind::Text});
}

std::size_t StoryText::SegmentOf(std::size_t i) const
{
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), i,
                               [](std::size_t index, const Segment& s) { return index < s.start; });
    return static_cast<std::size_t>(it - m_segments.begin()) - 1;
}

CharRef StoryText::At(std::size_t i) const
{
    const Segment& s = m_segments[SegmentOf(i)];
    return {s.node, static_cast<std::uint32_t>(i - s.start), s.kind};
}

void StoryText::ReadBlock(pugi::xml_node node)
{
    if (Is(node, "w:p")) {
        for (auto child : node.children())
            ReadInline(child);
        Add(U'\r', node, CharKind::ParagraphEnd);
    } else if (Is(node, "w:tbl")) {
        for (auto row : node.children())
            ReadBlock(row);
    } else if (Is(node, "w:tr")) {
        for (auto cell : node.children())
            ReadBlock(cell);
    } else if (Is(node, "w:tc")) {
        for (auto child : node.children())
            ReadBlock(child);
        Add(U'\a', node, CharKind::CellEnd);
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
                AddText(child);
            } else if (Is(child, "w:tab") || Is(child, "w:ptab")) {
                Add(U'\t', child, CharKind::Tab);
            } else if (Is(child, "w:br") || Is(child, "w:cr")) {
                Add(U'\v', child, CharKind::Break);
            } else if (Is(child, "w:noBreakHyphen")) {
                Add(U'\u2011', child, CharKind::Object);
            } else if (Is(child, "w:drawing") || Is(child, "w:pict") || Is(child, "w:object") ||
                       Is(child, "mc:AlternateContent") || Is(child, "w:sym")) {
                Add(U'\uFFFC', child, CharKind::Object);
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
    // The least index over the subtree: a paragraph's mark comes after its content, so the first
    // element in document order is not always the first character.
    std::size_t first = Size();
    for (auto n = node; n;) {
        if (auto found = m_segmentOf.find(n.internal_object()); found != m_segmentOf.end())
            first = std::min(first, m_segments[found->second].start);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != node && !n.next_sibling())
            n = n.parent();
        if (!n || n == node)
            break;
        n = n.next_sibling();
    }
    return first;
}

std::size_t StoryText::NextIndexOf(pugi::xml_node node, std::size_t from) const
{
    if (from >= Size())
        return Size();
    for (auto i = SegmentOf(from); i < m_segments.size(); ++i)
        if (m_segments[i].node == node)
            return std::max(from, m_segments[i].start);
    return Size();
}

} // namespace pelmatic::ooxml::doc
