/*
 * Copies the blocks of one document's body into another and rewrites every copy to fit its new
 * package. InsertBody first finds the insertion point, splitting a paragraph if needed, then
 * merges lists, styles and namespaces, and only then copies block by block. BlockFixer walks each
 * copy and asks RelatedCopier for a new id wherever an attribute names a relationship, which pulls
 * the related parts over on demand. One fixer and one copier serve the whole insertion, so their
 * maps give a repeated id the same replacement in every block.
 */
#include "ooxml/doc/BodyImport.h"

#include "ooxml/doc/PartMerge.h"
#include "ooxml/doc/TextEdit.h"
#include "ooxml/doc/Xml.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace pelmatic::ooxml::doc {
namespace {

bool Is(pugi::xml_node node, const char* name)
{
    return std::strcmp(node.name(), name) == 0;
}

/// Copies what the inserted content relates to into the target.
class RelatedCopier {
public:
    RelatedCopier(WordDocument& target, WordDocument& source) : m_target(target), m_source(source) {}

    /// Returns the target's relationship id for the source main part's `id`, copying the related part
    /// the first time; an unknown id comes back unchanged.
    std::string MapId(const std::string& id)
    {
        // Two references to one image through the same id share one new relationship in the
        // target.
        auto known = m_ids.find(id);
        if (known != m_ids.end())
            return known->second;
        const auto* rel = m_source.Rels(m_source.MainPart()).Find(id);
        if (!rel)
            return id;
        const auto& main = m_target.MainPart();
        std::string newId;
        if (rel->external) {
            newId = m_target.Rels(main).Add(rel->type, rel->target, true);
        } else {
            const auto target = Relationships::Resolve(m_source.MainPart(), rel->target);
            // A relationship the content uses must lead to a part, so a missing one stops the
            // import; CopyPart is more lenient with the relationships of copied parts.
            if (!m_source.HasPart(target))
                throw PackageError(m_source.Origin() + ": связь " + id + " части " + m_source.MainPart() +
                                   " указывает на часть " + target + ", которой в пакете нет");
            const auto part = CopyPart(target);
            newId = m_target.Rels(main).Add(rel->type, RelativeTarget(main, part));
        }
        return m_ids[id] = newId;
    }

private:
    // Copies a part byte for byte with its content type, then recursively what it relates to, and
    // returns the new name. A part reached by several paths is copied once.
    std::string CopyPart(const std::string& sourcePart)
    {
        auto known = m_parts.find(sourcePart);
        if (known != m_parts.end())
            return known->second;
        // "word/media/image3.png" -> "word/media/image" + n + ".png"
        const auto slash = sourcePart.rfind('/');
        auto dot = sourcePart.rfind('.');
        // A dot before the last slash belongs to a folder name, so the part counts as having no
        // extension.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            dot = sourcePart.size();
        auto stemEnd = dot;
        // Drops the old number, but never goes past the slash: "word/media/123.png" leaves the
        // stem "word/media/". Without a slash, npos + 1 wraps to 0 and the bound is the start of
        // the name.
        while (stemEnd > slash + 1 && std::isdigit(static_cast<unsigned char>(sourcePart[stemEnd - 1])))
            --stemEnd;
        const auto part = m_target.UniquePartName(sourcePart.substr(0, stemEnd), sourcePart.substr(dot));
        // Recorded before the relationships are followed, so parts that refer to each other in a
        // circle end the recursion here instead of looping.
        m_parts[sourcePart] = part;
        m_target.WriteRaw(part, m_source.Raw(sourcePart));
        const auto type = m_source.Types().TypeOf(sourcePart);
        if (!type.empty())
            m_target.Types().AddOverride(part, type);
        for (const auto& rel : m_source.Rels(sourcePart).All()) {
            auto copy = rel;
            if (!rel.external) {
                const auto related = Relationships::Resolve(sourcePart, rel.target);
                if (m_source.HasPart(related))
                    copy.target = RelativeTarget(part, CopyPart(related));
            }
            // The relationship keeps its id, because the part's bytes were copied unchanged and
            // still refer to it; only the target path is rewritten. If the related part is absent,
            // the old target stays.
            m_target.Rels(part).Put(std::move(copy));
        }
        return part;
    }

    WordDocument& m_target;
    WordDocument& m_source;
    std::map<std::string, std::string> m_ids;
    std::map<std::string, std::string> m_parts;
};

/// Prefixes the source's root binds to the relationships namespace (usually just "r"); prefixes
/// declared deeper are picked up while walking.
std::set<std::string> RelationshipPrefixes(pugi::xml_node root)
{
    std::set<std::string> prefixes{"r"};
    for (auto attr : root.attributes()) {
        const std::string_view name(attr.name());
        if (name.substr(0, 6) == "xmlns:" && std::string_view(attr.value()) == ns::R)
            prefixes.insert(std::string(name.substr(6)));
    }
    return prefixes;
}

// Returns the highest bookmark id in the body, or -1 when there is none, so that numbering from
// the result plus one starts at 0.
long MaxBookmarkId(pugi::xml_node body)
{
    long max = -1;
    for (auto hit : body.select_nodes(".//w:bookmarkStart"))
        max = std::max(max, std::strtol(hit.node().attribute("w:id").value(), nullptr, 10));
    return max;
}

/// Makes a copied block fit the target: ids, relationships, lists; drops what cannot come along.
class BlockFixer {
public:
    // Keeps references to the copier and the numbering map, so both must outlive the fixer. The
    // bookmark counter is read once here, before any block is inserted.
    BlockFixer(WordDocument& target, RelatedCopier& related, const NumberingMap& numbering,
               std::set<std::string> relPrefixes)
        : m_target(target), m_related(related), m_numbering(numbering), m_relPrefixes(std::move(relPrefixes)),
          m_nextBookmark(MaxBookmarkId(target.Body()) + 1)
    {
    }

    void Fix(pugi::xml_node node)
    {
        // Nodes are collected during the walk and removed after it, since removing one earlier
        // would break the iteration over its siblings. Walk does not descend into a collected
        // node, so none is removed along with a collected ancestor.
        std::vector<pugi::xml_node> drop;
        Walk(node, drop);
        for (auto n : drop)
            n.parent().remove_child(n);
    }

private:
    void Walk(pugi::xml_node node, std::vector<pugi::xml_node>& drop)
    {
        static const char* const dropped[] = {"w:sectPr", "w:footnoteReference", "w:endnoteReference",
                                              "w:commentReference", "w:commentRangeStart", "w:commentRangeEnd"};
        for (auto* name : dropped)
            if (Is(node, name)) {
                drop.push_back(node);
                return;
            }
        if (LocalName(node.name()) == "docPr") {
            // Matched by local name, whatever prefix the source binds to the drawing namespace.
            node.attribute("id") = m_target.NextDrawingId();
        } else if (Is(node, "w:bookmarkStart") || Is(node, "w:bookmarkEnd")) {
            const std::string old = node.attribute("w:id").value();
            // Start and end marks look up the same old id and so stay paired. If the target's
            // highest id is 4, source ids 0 and 7, met in that order, become 5 and 6.
            auto it = m_bookmarks.find(old);
            if (it == m_bookmarks.end())
                it = m_bookmarks.emplace(old, std::to_string(m_nextBookmark++)).first;
            node.attribute("w:id") = it->second.c_str();
        } else if (Is(node, "w:numId")) {
            auto it = m_numbering.find(node.attribute("w:val").value());
            if (it != m_numbering.end())
                node.attribute("w:val") = it->second.c_str();
        }
        std::vector<pugi::xml_attribute> stale;
        for (auto attr : node.attributes()) {
            const std::string_view name(attr.name());
            const auto colon = name.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string prefix(name.substr(0, colon));
            // A declaration on an inner element adds its prefix for the rest of the import, so
            // relationship attributes below it are recognised too.
            if (prefix == "xmlns" && std::string_view(attr.value()) == ns::R)
                m_relPrefixes.insert(std::string(name.substr(colon + 1)));
            else if (m_relPrefixes.count(prefix))
                attr = m_related.MapId(attr.value()).c_str();
            else if (prefix == "w14" && (name == "w14:paraId" || name == "w14:textId"))
                stale.push_back(attr);
        }
        // Paragraph and text ids could repeat ones already in the target, so they are left out;
        // removal waits until the attribute loop has ended.
        for (auto attr : stale)
            node.remove_attribute(attr);
        for (auto child : node.children())
            if (child.type() == pugi::node_element)
                Walk(child, drop);
    }

    WordDocument& m_target;
    RelatedCopier& m_related;
    const NumberingMap& m_numbering;
    std::set<std::string> m_relPrefixes;
    std::map<std::string, std::string> m_bookmarks;
    long m_nextBookmark;
};

/// Splits paragraph `p` before character `at`; returns the new second half.
pugi::xml_node SplitParagraph(const StoryText& story, std::size_t at, pugi::xml_node p)
{
    pugi::xml_node splitRun, splitBefore;
    // The callback inserts nothing: it only records the run at the split point and the node an
    // object would have been placed before.
    ReplaceWithObject(story, at, at, [&](pugi::xml_node run, pugi::xml_node before) {
        splitRun = run;
        splitBefore = before;
    });
    auto second = p.parent().insert_child_after("w:p", p);
    if (auto pPr = p.child("w:pPr")) {
        auto copy = second.append_copy(pPr);
        // The section break stays with the first half; a copy here would add a second one.
        while (auto sect = copy.child("w:sectPr"))
            copy.remove_child(sect);
    }
    // Only a run directly in the paragraph can be split cleanly; inside a hyperlink or field the
    // whole paragraph stays first.
    if (splitRun.parent() != p)
        return second;
    // Created before the following siblings are moved, so the text keeps its order, and given the
    // split run's formatting. An empty `splitBefore` means nothing in that run follows the split
    // point.
    auto tail = second.append_child("w:r");
    if (auto rPr = splitRun.child("w:rPr"))
        tail.append_copy(rPr);
    for (auto child = splitBefore; child;) {
        // Read before the move, after which the node's next sibling would be looked up in its new
        // parent.
        auto next = child.next_sibling();
        tail.append_move(child);
        child = next;
    }
    for (auto sibling = splitRun.next_sibling(); sibling;) {
        auto next = sibling.next_sibling();
        second.append_move(sibling);
        sibling = next;
    }
    return second;
}

} // namespace

pugi::xml_node InsertBody(WordDocument& target, const StoryText& story, std::size_t at, WordDocument& source)
{
    auto sourceBody = source.Body();
    auto body = target.Body();
    // Clamps to the last character: with 10 characters, 25 becomes 9.
    at = story.Size() == 0 ? 0 : std::min(at, story.Size() - 1);

    // Where the blocks go: before `before` in `parent`.
    pugi::xml_node parent = body, before = body.child("w:sectPr");
    if (story.Size() > 0) {
        const auto& ref = story.At(at);
        auto p = ref.kind == CharKind::ParagraphEnd ? ref.node : Enclosing(ref.node, "w:p");
        // The end of a cell refers to the cell, so the loop picks its last direct paragraph.
        if (ref.kind == CharKind::CellEnd) {
            for (auto child : ref.node.children("w:p"))
                p = child;
        }
        if (p) {
            const auto start = story.FirstIndexIn(p);
            // For a paragraph "abc" starting at 10, position 10 inserts before it, 13 (its end
            // mark) after it, and 12 splits it into "ab" and "c". The start is tested first, so at
            // an empty paragraph the content goes before it.
            const bool atStart = at <= start;
            const bool atEnd = ref.kind != CharKind::Text && ref.kind != CharKind::Tab &&
                               ref.kind != CharKind::Break && ref.kind != CharKind::Object;
            parent = p.parent();
            if (atStart)
                before = p;
            else if (atEnd)
                before = p.next_sibling();
            else
                before = SplitParagraph(story, at, p);
        }
    }

    // Lists come first because merging the styles needs the numbering map.
    const auto numbering = MergeNumbering(target, source);
    MergeStyles(target, source, numbering);
    MergeNamespaces(source.Xml(source.MainPart()).document_element(), target.Xml(target.MainPart()).document_element());

    RelatedCopier related(target, source);
    BlockFixer fixer(target, related, numbering, RelationshipPrefixes(source.Xml(source.MainPart()).document_element()));
    pugi::xml_node last;
    for (auto block : sourceBody.children()) {
        if (block.type() != pugi::node_element || Is(block, "w:sectPr"))
            continue;
        // Inserting before a fixed node keeps the source order; with no such node, each block is
        // appended to the parent.
        auto copy = before ? parent.insert_copy_before(block, before) : parent.append_copy(block);
        fixer.Fix(copy);
        last = copy;
    }
    // A cell must end with a paragraph; so must a body whose inserted content ends in a table.
    if (last && Is(last, "w:tbl") && (!before || Is(before, "w:sectPr")))
        before = parent.insert_child_after("w:p", last);
    return before;
}

} // namespace pelmatic::ooxml::doc
