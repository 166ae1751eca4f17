#include "ooxml/doc/TextEdit.h"

#include "ooxml/doc/Xml.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace pelmatic::ooxml::doc {
namespace {

/// A place inside a w:t where text goes.
struct Anchor {
    pugi::xml_node t;
    std::uint32_t offset = 0;
};

void SetText(pugi::xml_node t, std::u32string_view text)
{
    t.text().set(text::EncodeUtf8(text).c_str());
    if (!t.attribute("xml:space"))
        t.append_attribute("xml:space") = "preserve";
}

/// The texts of the w:t elements an edit works on, decoded once and written back once at the end, so
/// that many edits in one long w:t cost its length once rather than once per edit. Substitutions inside
/// one w:t (from the last to the first) are kept as a list and applied in one pass when the text is
/// next needed, instead of moving the rest of the text once per substitution.
class Texts {
public:
    std::u32string& Get(pugi::xml_node t)
    {
        Entry& entry = At(t);
        Apply(entry);
        entry.dirty = true;
        return entry.text;
    }
    /// Replaces characters [offset, offset + length) of `t`, left of every substitution given so far.
    void Substitute(pugi::xml_node t, std::size_t offset, std::size_t length, std::u32string_view with)
    {
        Entry& entry = At(t);
        entry.pending.push_back({offset, length, with});
        entry.dirty = true;
    }
    void Set(pugi::xml_node t, std::u32string text)
    {
        auto& entry = m_texts[t.internal_object()];
        entry.node = t;
        entry.text = std::move(text);
        entry.dirty = true;
    }
    void Flush()
    {
        for (auto& [key, entry] : m_texts)
            if (entry.dirty) {
                Apply(entry);
                SetText(entry.node, entry.text);
            }
        m_texts.clear();
    }

private:
    struct Substitution {
        std::size_t offset;
        std::size_t length;
        std::u32string_view with;
    };
    struct Entry {
        pugi::xml_node node;
        std::u32string text;
        std::vector<Substitution> pending; // right to left
        bool dirty = false;
    };

    Entry& At(pugi::xml_node t)
    {
        auto [it, added] = m_texts.try_emplace(t.internal_object());
        if (added) {
            it->second.node = t;
            it->second.text = text::DecodeUtf8(t.text().get());
        }
        return it->second;
    }
    static void Apply(Entry& entry)
    {
        if (entry.pending.empty())
            return;
        std::u32string out;
        std::size_t from = 0;
        for (auto it = entry.pending.rbegin(); it != entry.pending.rend(); ++it) {
            const auto offset = std::min(std::max(it->offset, from), entry.text.size());
            out.append(entry.text, from, offset - from);
            out.append(it->with);
            from = std::min(offset + it->length, entry.text.size());
        }
        out.append(entry.text, from, std::u32string::npos);
        entry.text = std::move(out);
        entry.pending.clear();
    }

    std::unordered_map<const void*, Entry> m_texts;
};

pugi::xml_node NewText(pugi::xml_node run, pugi::xml_node before)
{
    auto t = before ? run.insert_child_before("w:t", before) : run.append_child("w:t");
    t.append_attribute("xml:space") = "preserve";
    return t;
}

/// Returns the formatting a run appended to paragraph `p` should take: the last run's, or the
/// paragraph mark's.
pugi::xml_node RunFormatFor(pugi::xml_node p)
{
    pugi::xml_node format;
    for (auto run : p.select_nodes(".//w:r[w:rPr]"))
        format = run.node().child("w:rPr");
    if (!format)
        format = p.child("w:pPr").child("w:rPr");
    return format;
}

pugi::xml_node AppendRun(pugi::xml_node p)
{
    const auto format = RunFormatFor(p);
    auto run = p.append_child("w:r");
    if (format) {
        auto copy = run.append_copy(format);
        for (auto* tracked : {"w:ins", "w:del", "w:rPrChange", "w:moveFrom", "w:moveTo"})
            while (auto child = copy.child(tracked))
                copy.remove_child(child);
    }
    return run;
}

pugi::xml_node LastParagraph(pugi::xml_node tc)
{
    pugi::xml_node last;
    for (auto p : tc.children("w:p"))
        last = p;
    return last ? last : tc.append_child("w:p");
}

Anchor AnchorAtParagraphEnd(const StoryText& story, std::size_t i, pugi::xml_node p)
{
    if (i > 0) {
        const auto& prev = story.At(i - 1);
        if (prev.kind == CharKind::Text && Enclosing(prev.node, "w:p") == p)
            return {prev.node, prev.offset + 1};
    }
    return {NewText(AppendRun(p), {}), 0};
}

/// Finds, before anything is deleted, the place where the new content of [first, ...) goes. The
/// place survives the deletion: text before it and the w:t holding it stay where they are.
Anchor MakeAnchor(const StoryText& story, std::size_t first)
{
    const auto& ref = story.At(first);
    switch (ref.kind) {
    case CharKind::Text:
        return {ref.node, ref.offset};
    case CharKind::Tab:
    case CharKind::Break:
    case CharKind::Object:
        return {NewText(ref.node.parent(), ref.node), 0};
    case CharKind::ParagraphEnd:
        return AnchorAtParagraphEnd(story, first, ref.node);
    case CharKind::CellEnd:
        break;
    }
    return {NewText(AppendRun(LastParagraph(ref.node)), {}), 0};
}

void DeleteRange(Texts& texts, const StoryText& story, std::size_t first, std::size_t last)
{
    std::size_t i = last;
    while (i > first) {
        --i;
        const auto& ref = story.At(i);
        switch (ref.kind) {
        case CharKind::Text: {
            // Characters of one w:t are contiguous: erase the whole stretch at once.
            const std::size_t j = std::max(first, story.ElementStart(i));
            const auto from = ref.offset - static_cast<std::uint32_t>(i - j);
            auto& text = texts.Get(ref.node);
            text.erase(std::min<std::size_t>(from, text.size()), ref.offset - from + 1);
            i = j;
            break;
        }
        case CharKind::Tab:
        case CharKind::Break:
        case CharKind::Object:
            ref.node.parent().remove_child(ref.node);
            break;
        case CharKind::ParagraphEnd: {
            auto next = ref.node.next_sibling();
            while (next && next.type() != pugi::node_element)
                next = next.next_sibling();
            if (next && std::strcmp(next.name(), "w:p") == 0) {
                for (auto child = next.first_child(); child;) {
                    auto following = child.next_sibling();
                    if (std::strcmp(child.name(), "w:pPr") != 0)
                        pugi::xml_node(ref.node).append_move(child);
                    child = following;
                }
                next.parent().remove_child(next);
            }
            break;
        }
        case CharKind::CellEnd:
            break;
        }
    }
}

/// Inserts `text` at `at`: plain characters go into the w:t, tabs and breaks become their own
/// elements between the pieces.
std::size_t InsertAt(Texts& texts, const Anchor& at, std::u32string_view text)
{
    auto& current = texts.Get(at.t);
    const auto offset = std::min<std::size_t>(at.offset, current.size());
    if (text.find_first_of(U"\t\v") == std::u32string_view::npos) {
        current.insert(offset, text);
        return text.size();
    }
    const auto suffix = current.substr(offset);
    auto run = at.t.parent();
    auto last = at.t;
    std::u32string piece = current.substr(0, offset);
    auto flush = [&](bool first) {
        if (first) {
            texts.Set(at.t, piece);
        } else if (!piece.empty()) {
            auto t = run.insert_child_after("w:t", last);
            texts.Set(t, piece);
            last = t;
        }
        piece.clear();
    };
    bool first = true;
    for (char32_t c : text) {
        if (c == U'\t' || c == U'\v') {
            flush(first);
            first = false;
            last = run.insert_child_after(c == U'\t' ? "w:tab" : "w:br", last);
        } else {
            piece += c;
        }
    }
    piece += suffix;
    flush(first);
    return text.size();
}

} // namespace

std::u32string PrepareText(std::string_view utf8)
{
    const auto decoded = text::DecodeUtf8(utf8);
    std::u32string out;
    out.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const char32_t c = decoded[i];
        if (c == U'\r') {
            out += U'\v';
            if (i + 1 < decoded.size() && decoded[i + 1] == U'\n')
                ++i;
        } else if (c == U'\n') {
            out += U'\v';
        } else if (c == U'\t' || IsXmlChar(c)) {
            out += c;
        }
    }
    return out;
}

namespace {

std::size_t Replace(Texts& texts, const StoryText& story, std::size_t first, std::size_t last,
                    std::u32string_view text)
{
    first = std::min(first, story.Size() - 1);
    last = std::max(first, std::min(last, story.Size() - 1));
    const auto at = MakeAnchor(story, first);
    DeleteRange(texts, story, first, last);
    return InsertAt(texts, at, text);
}

} // namespace

std::size_t ReplaceText(const StoryText& story, std::size_t first, std::size_t last, std::u32string_view text)
{
    if (story.Size() == 0)
        return 0;
    Texts texts;
    const auto inserted = Replace(texts, story, first, last, text);
    texts.Flush();
    return inserted;
}

void ReplaceAll(const StoryText& story, const std::vector<std::size_t>& starts, std::size_t length,
                std::u32string_view text)
{
    if (story.Size() == 0)
        return;
    // From the last hit back: an edit changes only the markup at and after its own characters, so the
    // story as read still describes every earlier hit.
    // A hit inside one w:t, replaced by plain text, is a substitution in that w:t; any other hit is
    // edited in the markup.
    const bool plain = text.find_first_of(U"\t\v") == std::u32string_view::npos;
    Texts texts;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        const auto first = *it;
        if (plain && length > 0 && first + length <= story.Size()) {
            const auto ref = story.At(first);
            if (ref.kind == CharKind::Text && story.ElementStart(first + length - 1) == story.ElementStart(first)) {
                texts.Substitute(ref.node, ref.offset, length, text);
                continue;
            }
        }
        Replace(texts, story, first, first + length, text);
    }
    texts.Flush();
}

void ReplaceWithObject(const StoryText& story, std::size_t first, std::size_t last, const ObjectBuilder& build)
{
    if (story.Size() == 0)
        return;
    first = std::min(first, story.Size() - 1);
    last = std::max(first, std::min(last, story.Size() - 1));
    const auto at = MakeAnchor(story, first);
    Texts texts;
    DeleteRange(texts, story, first, last);
    texts.Flush();
    // Split the w:t at the anchor and put the object between the halves.
    auto current = text::DecodeUtf8(at.t.text().get());
    auto run = at.t.parent();
    pugi::xml_node before = at.t.next_sibling();
    if (at.offset < current.size()) {
        auto suffix = run.insert_child_after("w:t", at.t);
        SetText(suffix, current.substr(at.offset));
        before = suffix;
    }
    SetText(at.t, current.substr(0, at.offset));
    build(run, before);
}

void SetCellText(pugi::xml_node tc, std::u32string_view text)
{
    auto p = tc.child("w:p");
    if (!p)
        p = tc.append_child("w:p");
    pugi::xml_node format;
    if (auto run = p.select_node(".//w:r[w:rPr]"))
        format = run.node().child("w:rPr");
    pugi::xml_document keep;
    if (format)
        keep.append_copy(format);
    for (auto child = tc.first_child(); child;) {
        auto next = child.next_sibling();
        if (child != p && std::strcmp(child.name(), "w:tcPr") != 0)
            tc.remove_child(child);
        child = next;
    }
    for (auto child = p.first_child(); child;) {
        auto next = child.next_sibling();
        if (std::strcmp(child.name(), "w:pPr") != 0)
            p.remove_child(child);
        child = next;
    }
    auto run = p.append_child("w:r");
    if (keep.first_child())
        run.append_copy(keep.first_child());
    Texts texts;
    InsertAt(texts, {NewText(run, {}), 0}, text);
    texts.Flush();
}

} // namespace pelmatic::ooxml::doc
