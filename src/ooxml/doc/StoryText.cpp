/*
 * Flattens the markup of a story into one string of characters and keeps the way back from each
 * character to its XML node. Three lists describe the same text: the characters, the segments
 * (runs of characters from one node) and the blocks (children of the root that gave characters).
 * Lookups search the segments and blocks by their start positions, which rise from entry to entry.
 * After an edit to the markup, Update reads the touched blocks again and shifts or copies the
 * rest. The nodes are handles into the XML tree, so the tree must outlive the story.
 */
#include "ooxml/doc/StoryText.h"

#include "ooxml/doc/Xml.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstring>

namespace pelmatic::ooxml::doc {
namespace {

// Compares the qualified name as written, prefix included.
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

// The search begins with `node` itself and gives a null node when nothing matches.
pugi::xml_node Enclosing(pugi::xml_node node, const char* name)
{
    for (; node; node = node.parent())
        if (Is(node, name))
            return node;
    return {};
}

StoryText::StoryText(pugi::xml_node root) : m_root(root)
{
    for (auto child : root.children())
        ReadTop(child);
}

void StoryText::ReadTop(pugi::xml_node node)
{
    // The start positions are taken before reading, since ReadBlock appends to both lists. A child
    // that gives no characters, such as w:sectPr, gets no block, so block numbers are not child
    // numbers.
    const Block block{node, m_text.size(), m_segments.size()};
    ReadBlock(node);
    if (m_text.size() > block.start)
        m_blocks.push_back(block);
}

void StoryText::Add(char32_t c, pugi::xml_node node, CharKind kind)
{
    m_segments.push_back({node, m_text.size(), 1, kind});
    m_text += c;
}

void StoryText::AddText(pugi::xml_node t)
{
    const auto before = m_text.size();
    // The length is measured after decoding, so offsets count code points and not UTF-8 bytes. An
    // empty w:t adds no segment, which keeps the segment starts strictly rising for SegmentOf.
    text::AppendDecoded(m_text, t.text().get());
    const auto count = m_text.size() - before;
    if (count == 0)
        return;
    // A w:t beyond 4 Gi characters cannot come from a part within the size caps.
    m_segments.push_back({t, before, static_cast<std::uint32_t>(count), CharKind::Text});
}

std::size_t StoryText::SegmentOf(std::size_t i) const
{
    // Finds the first segment that starts after `i` and steps back one. With starts 0, 2 and 3,
    // index 1 gives segment 0. There must be at least one segment.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), i,
                               [](std::size_t index, const Segment& s) { return index < s.start; });
    return static_cast<std::size_t>(it - m_segments.begin()) - 1;
}

CharRef StoryText::At(std::size_t i) const
{
    // For a w:t the offset is the place within its decoded text. For "Hi" followed by a tab, index
    // 1 gives the w:t with offset 1, and index 2 gives the tab with offset 0.
    const Segment& s = m_segments[SegmentOf(i)];
    return {s.node, static_cast<std::uint32_t>(i - s.start), s.kind};
}

void StoryText::ReadBlock(pugi::xml_node node)
{
    if (Is(node, "w:p")) {
        for (auto child : node.children())
            ReadInline(child);
        // The mark belongs to the w:p node and follows its content, so even an empty paragraph has
        // one character.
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
        // A cell holding the paragraph "A" reads as A, \r, \a. The end of a row adds no character
        // of its own.
        Add(U'\a', node, CharKind::CellEnd);
    } else if (Is(node, "w:sdt")) {
        // Going straight to w:sdtContent keeps the control's properties out of the text. If it is
        // missing, the null node matches no branch and adds nothing.
        ReadBlock(node.child("w:sdtContent"));
    } else if (Is(node, "w:sdtContent") || Is(node, "w:customXml") || Is(node, "w:ins")) {
        for (auto child : node.children())
            ReadBlock(child);
    }
}

void StoryText::ReadInline(pugi::xml_node node)
{
    if (Is(node, "w:r")) {
        // Run children without a branch here, such as w:rPr or w:delText, add no characters.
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
                // An object counts as one character whatever it contains, and text inside it is
                // not part of the story.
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
    if (!m_mapped) {
        // The index from node to segment is built on first use and kept until Update drops it.
        m_segmentOf.clear();
        m_segmentOf.reserve(m_segments.size());
        for (std::size_t i = 0; i < m_segments.size(); ++i)
            m_segmentOf.try_emplace(m_segments[i].node.internal_object(), i);
        m_mapped = true;
    }
    // Size() is the answer when nothing under `node` gave a character.
    std::size_t first = Size();
    // Walks the subtree without recursion: down to the first child, else up to the nearest
    // ancestor with a next sibling. Reaching `node` again ends the walk, so its own siblings are
    // never visited.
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
    // SegmentOf would give the last segment for an index past the end, so that case is answered
    // first.
    if (from >= Size())
        return Size();
    for (auto i = SegmentOf(from); i < m_segments.size(); ++i)
        if (m_segments[i].node == node)
            return std::max(from, m_segments[i].start);
    return Size();
}

std::size_t StoryText::BlockNumberOf(std::size_t i) const
{
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), i,
                               [](std::size_t index, const Block& b) { return index < b.start; });
    // A story without blocks gives 0, so callers must not take the result as proof that the block
    // exists.
    return it == m_blocks.begin() ? 0 : static_cast<std::size_t>(it - m_blocks.begin()) - 1;
}

StoryText::BlockSpan StoryText::EditSpan(std::size_t first, std::size_t last) const
{
    // Both positions are limited to the last character. In "A\rB\r", removing 0 to 2 gives blocks
    // 0 to 1, because B's paragraph is affected as well.
    const std::size_t end = Size() > 0 ? Size() - 1 : 0;
    first = std::min(first, end);
    last = std::max(first, std::min(last, end));
    // The character at `last` stays; it begins the paragraph that the last removed mark joins.
    return {BlockNumberOf(first), BlockNumberOf(last)};
}

std::optional<StoryText::BlockSpan> StoryText::BlockOf(pugi::xml_node node) const
{
    // Climbs to the child of the root that holds `node`. The root itself, a node outside the story
    // and a child without characters all give no block.
    while (node && node.parent() != m_root)
        node = node.parent();
    if (!node)
        return std::nullopt;
    for (std::size_t b = 0; b < m_blocks.size(); ++b)
        if (m_blocks[b].node == node)
            return BlockSpan{b, b};
    return std::nullopt;
}

void StoryText::CopyBlocks(const StoryText& old, std::size_t from, std::size_t to)
{
    if (from >= to)
        return;
    const auto& blocks = old.m_blocks;
    const std::size_t charFrom = blocks[from].start;
    const std::size_t charTo = to < blocks.size() ? blocks[to].start : old.m_text.size();
    const std::size_t segFrom = blocks[from].segment;
    const std::size_t segTo = to < blocks.size() ? blocks[to].segment : old.m_segments.size();
    const std::size_t charAt = m_text.size(), segAt = m_segments.size();
    m_text.append(old.m_text, charFrom, charTo - charFrom);
    for (std::size_t s = segFrom; s < segTo; ++s) {
        Segment segment = old.m_segments[s];
        // Rebases positions from the old text to the new: if the copied stretch began at 10 and
        // lands at 4, a segment at 12 moves to 6.
        segment.start = segment.start - charFrom + charAt;
        m_segments.push_back(segment);
    }
    for (std::size_t b = from; b < to; ++b)
        m_blocks.push_back({blocks[b].node, blocks[b].start - charFrom + charAt, blocks[b].segment - segFrom + segAt});
}

namespace {

/// Replaces elements [from, to) of `v` by `with`, moving the rest once.
template <typename T>
void ReplaceRange(std::vector<T>& v, std::size_t from, std::size_t to, const std::vector<T>& with)
{
    const std::size_t old = to - from;
    const auto at = v.begin() + static_cast<std::ptrdiff_t>(from);
    // Elements are overwritten as far as both ranges reach, and the difference is inserted or
    // erased in one step. Replacing 2 elements by 3 copies two and inserts one.
    if (with.size() >= old) {
        std::copy(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(old), at);
        v.insert(at + static_cast<std::ptrdiff_t>(old), with.begin() + static_cast<std::ptrdiff_t>(old), with.end());
    } else {
        std::copy(with.begin(), with.end(), at);
        v.erase(at + static_cast<std::ptrdiff_t>(with.size()), at + static_cast<std::ptrdiff_t>(old));
    }
}

} // namespace

void StoryText::Update(std::vector<BlockSpan> spans)
{
    // The sort lets one pass merge the spans, and lets the loop stop at the first span that starts
    // beyond the last block.
    std::sort(spans.begin(), spans.end(), [](const BlockSpan& a, const BlockSpan& b) { return a.first < b.first; });
    const std::size_t count = m_blocks.size();
    std::vector<BlockSpan> merged;
    for (const BlockSpan& span : spans) {
        if (span.first >= count)
            break;
        const std::size_t last = std::min(span.last, count - 1);
        // Spans that merely touch are joined too: 1-2, 3-3 and 4-4 become 1-4. The blocks next to
        // a merged span are then unedited, and Splice and Rebuild rely on them as anchors.
        if (!merged.empty() && span.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, last);
        else
            merged.push_back({span.first, last});
    }
    if (merged.empty())
        return;
    // The index holds segment numbers, which are about to shift.
    m_segmentOf.clear();
    m_mapped = false;
    // A few stretches are read again where they stand, from the last, in the story's own memory; many
    // are read in one pass into a new story, so that the text after them moves once, not once each.
    if (merged.size() > 8) {
        Rebuild(merged);
        return;
    }
    // Going from the last span to the first keeps the numbers of the spans still to come valid,
    // since a splice moves just what follows it.
    for (auto it = merged.rbegin(); it != merged.rend(); ++it)
        if (!Splice(*it)) {
            // The block after the span is gone: the edit reached beyond its span. Read everything.
            *this = StoryText(m_root);
            return;
        }
}

// Reads the blocks of one span again and swaps them in. The nodes on both sides must still be in
// the tree. Returns false, with the story unchanged, when the following node can't be reached.
bool StoryText::Splice(BlockSpan span)
{
    const std::size_t count = m_blocks.size();
    const bool atEnd = span.last + 1 >= count;
    const std::size_t charFrom = m_blocks[span.first].start;
    const std::size_t segFrom = m_blocks[span.first].segment;
    const std::size_t charTo = atEnd ? m_text.size() : m_blocks[span.last + 1].start;
    const std::size_t segTo = atEnd ? m_segments.size() : m_blocks[span.last + 1].segment;
    const pugi::xml_node before = span.first > 0 ? m_blocks[span.first - 1].node : pugi::xml_node();
    const pugi::xml_node after = atEnd ? pugi::xml_node() : m_blocks[span.last + 1].node;

    StoryText part;
    // The walk covers whatever now stands between the two neighbours, so added, removed or split
    // paragraphs are picked up. At the end of the story `after` is null, and the walk runs to the
    // last child.
    pugi::xml_node node = before ? before.next_sibling() : m_root.first_child();
    for (; node && node != after; node = node.next_sibling())
        part.ReadTop(node);
    if (node != after)
        return false;
    // The new piece was read as a story of its own starting at 0, so its positions are moved to
    // where it goes.
    for (Segment& segment : part.m_segments)
        segment.start += charFrom;
    for (Block& block : part.m_blocks) {
        block.start += charFrom;
        block.segment += segFrom;
    }
    const std::size_t charDelta = part.m_text.size() - (charTo - charFrom); // modulo 2^64, added back
    const std::size_t segDelta = part.m_segments.size() - (segTo - segFrom);
    m_text.replace(charFrom, charTo - charFrom, part.m_text);
    ReplaceRange(m_segments, segFrom, segTo, part.m_segments);
    // Starts after the new segments, which already have their final positions. If the stretch
    // shrinks from 10 characters to 7, a later start of 20 wraps round to 17.
    for (std::size_t s = segFrom + part.m_segments.size(); s < m_segments.size(); ++s)
        m_segments[s].start += charDelta;
    ReplaceRange(m_blocks, span.first, span.last + 1, part.m_blocks);
    for (std::size_t b = span.first + part.m_blocks.size(); b < m_blocks.size(); ++b) {
        m_blocks[b].start += charDelta;
        m_blocks[b].segment += segDelta;
    }
    return true;
}

// Builds the story anew in one forward pass, taking turns between copying unedited blocks and
// reading edited ones. The spans must be sorted and apart, as Update leaves them, and they keep
// the old block numbers throughout.
void StoryText::Rebuild(const std::vector<BlockSpan>& spans)
{
    StoryText old(std::move(*this));
    m_root = old.m_root;
    // A moved-from string or vector has an unspecified content, so each is cleared before it is
    // filled again.
    m_text.clear();
    m_segments.clear();
    m_blocks.clear();
    m_text.reserve(old.m_text.size());
    m_segments.reserve(old.m_segments.size());
    m_blocks.reserve(old.m_blocks.size());

    const std::size_t count = old.m_blocks.size();
    std::size_t kept = 0; // the old blocks before it are placed
    for (const BlockSpan& span : spans) {
        CopyBlocks(old, kept, span.first);
        const pugi::xml_node before = span.first > 0 ? old.m_blocks[span.first - 1].node : pugi::xml_node();
        const pugi::xml_node after = span.last + 1 < count ? old.m_blocks[span.last + 1].node : pugi::xml_node();
        pugi::xml_node node = before ? before.next_sibling() : m_root.first_child();
        for (; node && node != after; node = node.next_sibling())
            ReadTop(node);
        // The following block is no longer where it was, so the partly built story is dropped and
        // everything is read from the root.
        if (node != after) {
            *this = StoryText(m_root);
            return;
        }
        kept = span.last + 1;
    }
    // Places the blocks after the last span; nothing is copied when that span reached the end.
    CopyBlocks(old, kept, count);
}

} // namespace pelmatic::ooxml::doc
