#ifndef PELMATIC_OOXML_DOC_STORYTEXT_H
#define PELMATIC_OOXML_DOC_STORYTEXT_H

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelmatic::ooxml::doc {

/// What one character of a story stands for.
enum class CharKind : std::uint8_t {
    Text,         // a character of a w:t
    Tab,          // w:tab
    Break,        // w:br, w:cr
    Object,       // w:drawing, w:pict, w:object and other inline objects
    ParagraphEnd, // the paragraph mark of a w:p
    CellEnd,      // the end-of-cell mark of a w:tc
};

/// Where a story character lives in the markup: a w:t and the code point offset in it, or the element.
struct CharRef {
    pugi::xml_node node;
    std::uint32_t offset = 0;
    CharKind kind = CharKind::Text;
};

/// The characters of one story (the main text or a header) as the user reads them, each mapped to
/// the markup that holds it. Runs, proofing marks, bookmarks and other markup between characters do
/// not break the text, so a text an editor split across runs reads as one. Deleted revisions and
/// field codes are not part of the text. The view is valid until the story's markup changes, or, after
/// an edit confined to some of its blocks, once Update has read those blocks again.
///
/// The index is compact: one entry per markup element that holds characters (a whole w:t is one
/// entry), so that a story costs its text plus a few bytes per element, and it is read in one walk.
class StoryText {
public:
    /// Top-level blocks (children of the story's root that hold characters: paragraphs, tables,
    /// content controls) first..last, inclusive, by their number in reading order.
    struct BlockSpan {
        std::size_t first = 0;
        std::size_t last = 0;
    };

    /// Reads the story under `root` (w:body, w:hdr, w:tc, ...).
    explicit StoryText(pugi::xml_node root);

    /// Returns the characters: text, '\t', '\v' for a break, U+FFFC for an object, '\r' for a
    /// paragraph mark, '\a' for the end of a cell.
    const std::u32string& Text() const { return m_text; }
    /// Returns the markup of character `i`.
    CharRef At(std::size_t i) const;
    /// Returns the first index of the characters that the markup element of character `i` holds
    /// (the start of its w:t; `i` itself for any other character).
    std::size_t ElementStart(std::size_t i) const { return m_segments[SegmentOf(i)].start; }
    /// Returns the number of characters.
    std::size_t Size() const { return m_text.size(); }
    /// Returns the index of the first character inside `node` (or `node` itself), or Size().
    std::size_t FirstIndexIn(pugi::xml_node node) const;
    /// Returns the index of the first character at or after `from` that `node` itself stands for
    /// (a paragraph mark, a cell end, ...), or Size().
    std::size_t NextIndexOf(pugi::xml_node node, std::size_t from) const;

    /// Returns the blocks that an edit replacing characters [first, last) (clamped to the story as
    /// TextEdit clamps them) may change: the blocks of both ends, and so of every paragraph a removed
    /// paragraph mark joins. The story must hold a character.
    BlockSpan EditSpan(std::size_t first, std::size_t last) const;
    /// Returns the block that is `node` or holds it, or nullopt when none does.
    std::optional<BlockSpan> BlockOf(pugi::xml_node node) const;
    /// Reads again, after an edit, the blocks of `spans` (as numbered before the edit): whatever the
    /// markup now holds between the block before each span and the block after it. Every other block
    /// is kept, its characters moved. Afterwards the story is as a new reading of the root would be,
    /// provided the edit changed no markup outside the spans (as the edits of TextEdit and InsertBody
    /// at their EditSpan do not).
    void Update(std::vector<BlockSpan> spans);

private:
    /// Characters [start, start + count) held by `node`.
    struct Segment {
        pugi::xml_node node;
        std::size_t start = 0;
        std::uint32_t count = 0;
        CharKind kind = CharKind::Text;
    };

    /// A child of the root that holds characters: its first character and its first segment.
    struct Block {
        pugi::xml_node node;
        std::size_t start = 0;
        std::size_t segment = 0;
    };

    StoryText() = default;
    void ReadTop(pugi::xml_node node);
    void ReadBlock(pugi::xml_node node);
    void ReadInline(pugi::xml_node node);
    void Add(char32_t c, pugi::xml_node node, CharKind kind);
    void AddText(pugi::xml_node t);
    std::size_t SegmentOf(std::size_t i) const;
    std::size_t BlockNumberOf(std::size_t i) const;
    void CopyBlocks(const StoryText& old, std::size_t from, std::size_t to);
    bool Splice(BlockSpan span);
    void Rebuild(const std::vector<BlockSpan>& spans);

    pugi::xml_node m_root;
    std::u32string m_text;
    std::vector<Segment> m_segments;
    std::vector<Block> m_blocks;
    /// Node -> its (first) segment, made when first asked for: most edits never need it.
    mutable std::unordered_map<const void*, std::size_t> m_segmentOf;
    mutable bool m_mapped = false;
};

/// Returns the nearest ancestor of `node` (or `node` itself) named `name`, or an empty node.
pugi::xml_node Enclosing(pugi::xml_node node, const char* name);

} // namespace pelmatic::ooxml::doc

#endif
