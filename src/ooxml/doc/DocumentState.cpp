/*
 * Carries out editing commands on an open Word document, working on a selection within the story
 * in view, which is the main text or a page header. Commands take character positions from a
 * cached story index, edit the XML and record the block spans they touched; the next call of Story
 * brings the index up to date. The selection is either a range of positions or a table cell, which
 * is turned into positions only when a command needs them. Edits also clear the flag that says the
 * last written file matches the document, and SetVisible and Close use it to decide whether to
 * publish.
 */
#include "ooxml/doc/DocumentState.h"

#include "ooxml/doc/BodyImport.h"
#include "ooxml/doc/ChartPart.h"
#include "ooxml/doc/TextEdit.h"
#include "ooxml/doc/TextSearch.h"
#include "ooxml/doc/Xml.h"
#include "ooxml/WriteFailure.h"
#include "office/Dispatch.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

namespace pelmatic::ooxml::doc {
namespace {

/// Returns the node that follows `node` and its descendants in document order inside `root`, or an
/// empty node at the end of `root`.
pugi::xml_node NextOutside(pugi::xml_node node, pugi::xml_node root)
{
    // Climbs until some ancestor has a next sibling. Reaching root ends the walk, so siblings of
    // root itself are not returned.
    for (; node && node != root; node = node.parent())
        if (auto sibling = node.next_sibling())
            return sibling;
    return {};
}

/// Returns the w:tc of `table` that follows `cell` in document order, skipping the cells of tables
/// nested in it, or an empty node after the last.
pugi::xml_node NextCell(pugi::xml_node cell, pugi::xml_node table)
{
    // Starting outside the cell also skips tables nested in that cell.
    for (auto node = NextOutside(cell, table); node;) {
        if (node.type() == pugi::node_element) {
            const std::string_view name = node.name();
            if (name == "w:tc")
                return node;
            // Rows and wrappers such as content controls are entered, while a nested w:tbl is
            // stepped over whole.
            if (name != "w:tbl" && node.first_child()) {
                node = node.first_child();
                continue;
            }
        }
        node = NextOutside(node, table);
    }
    return {};
}

} // namespace

// Always throws, so code after a call can rely on the condition that was checked.
void FailWord(std::int32_t code, const std::string& description)
{
    throw office::AutomationError(code, WordServerName, description);
}

DocumentState::DocumentState(std::shared_ptr<Session> session, std::unique_ptr<WordDocument> document, bool visible)
    : m_session(std::move(session)), m_document(std::move(document))
{
    // Takes the same path as a later change of visibility, so the constructor can throw when
    // publishing fails.
    if (visible)
        SetVisible(true);
}

// Throws once Close has reset the document. Some commands call it and ignore the result, just for
// this check.
WordDocument& DocumentState::Document()
{
    if (!m_document)
        FailWord(office::DispException, "Документ закрыт: объект больше недоступен.");
    return *m_document;
}

pugi::xml_node DocumentState::StoryRoot()
{
    auto& doc = Document();
    // An empty m_storyPart stands for the main text; otherwise it names the header part in view.
    return m_storyPart.empty() ? doc.Body() : doc.Xml(m_storyPart).document_element();
}

const StoryText& DocumentState::Story()
{
    if (m_story && !m_edited.empty()) {
        // Pending spans are applied here, so a run of edits costs one update at the next read. The
        // list is cleared explicitly because a moved-from container has no guaranteed content.
        m_story->Update(std::move(m_edited));
        m_edited.clear();
        // An index left without characters is dropped, so that the code below rebuilds it and adds
        // a paragraph.
        if (m_story->Size() == 0)
            m_story.reset();
    }
    if (!m_story) {
        auto root = StoryRoot();
        m_story.emplace(root);
        // A story always has a paragraph to type into (Word's final paragraph mark).
        if (m_story->Size() == 0) {
            // w:sectPr has to stay the last child of the body, so the new paragraph goes in front
            // of it.
            auto sectPr = root.child("w:sectPr");
            sectPr ? root.insert_child_before("w:p", sectPr) : root.append_child("w:p");
            m_story.emplace(root);
        }
    }
    return *m_story;
}

// For edits whose blocks are not known: the next Story reads the whole story again.
void DocumentState::Changed()
{
    ForgetStory();
    m_writtenAsIs = false;
}

void DocumentState::Edited(StoryText::BlockSpan span)
{
    // Without a cached index there is nothing to update, since the next Story reads the tree as it
    // then stands.
    if (m_story)
        m_edited.push_back(span);
    m_writtenAsIs = false;
}

// The spans belong to the dropped index and must go with it, or they would be applied to the next
// one. The written flag stays, as changing the view alters nothing in the document.
void DocumentState::ForgetStory()
{
    m_story.reset();
    m_edited.clear();
}

void DocumentState::ClampSelection()
{
    const auto size = Story().Size();
    // The end is limited first and the start then to that end, which keeps start <= end <= size:
    // 12 to 15 in a story of 10 becomes 10 to 10.
    m_selection.end = std::min(m_selection.end, size);
    m_selection.start = std::min(m_selection.start, m_selection.end);
}

DocumentState::Range DocumentState::CharacterRange()
{
    if (!m_selection.cell)
        return m_selection;
    // For a cell holding "abc" from position 5, the mark is at 8 and end is 9, so the range is 5
    // to 8. Marks between paragraphs of the cell stay inside the range.
    const auto& story = Story();
    const auto first = story.FirstIndexIn(m_selection.cell);
    const auto end = story.NextIndexOf(m_selection.cell, first);
    // The cell's last paragraph mark stays outside the selection.
    return {first, end > first ? end - 1 : first, {}};
}

// Replaces a selected cell by its character range; the result carries no cell, so later commands
// see a plain range.
void DocumentState::ResolveCell()
{
    m_selection = CharacterRange();
}

void DocumentState::SeekView(int view)
{
    auto& doc = Document();
    if (view == 0) {
        // Asking for the main text while it is already in view changes nothing, not even the
        // selection.
        if (!m_storyPart.empty()) {
            m_storyPart.clear();
            m_headerParts.clear();
            // The main text kept while the header was in view: nothing there changes it.
            m_story = std::move(m_mainStory);
            m_edited = std::move(m_mainEdited);
            // A moved-from optional still counts as holding a value, so it is emptied explicitly.
            m_mainStory.reset();
            m_mainEdited.clear();
            m_selection = m_mainSelection;
            ClampSelection();
        }
        return;
    }
    if (view != 1)
        FailWord(office::DispException, "Вид " + std::to_string(view) +
                                            " не поддерживается: доступны основной текст (0) и верхний колонтитул (1).");
    // Asked before the call with true: if no header was shown until then, the document counts as
    // changed.
    const bool existed = !doc.ShownHeaders(false).empty();
    m_headerParts = doc.ShownHeaders(true);
    if (!existed)
        m_writtenAsIs = false;
    // Saved only when coming from the main text. Seeking the header twice must not overwrite the
    // saved state with that of the header.
    if (m_storyPart.empty()) {
        m_mainSelection = m_selection;
        m_mainStory = std::move(m_story);
        m_mainEdited = std::move(m_edited);
    }
    m_storyPart = m_headerParts.front();
    ForgetStory();
    m_selection = {};
}

void DocumentState::WholeStory()
{
    m_selection = {0, Story().Size(), {}};
}

void DocumentState::Collapse(bool toEnd)
{
    // Resolved first, so that collapsing a cell to its end lands before the cell's last paragraph
    // mark.
    ResolveCell();
    if (toEnd)
        m_selection.start = m_selection.end;
    else
        m_selection.end = m_selection.start;
}

void DocumentState::SetText(std::string_view text)
{
    Document();
    const auto prepared = PrepareText(text);
    if (m_selection.cell) {
        // Filling a table cell by cell reads no story: the cell's table is read again only when the
        // story is next needed.
        const auto table = m_story ? m_story->BlockOf(m_selection.cell) : std::nullopt;
        SetCellText(m_selection.cell, prepared);
        // No block is known when no index was cached or BlockOf found none; then the whole story
        // is read again.
        if (table)
            Edited(*table);
        else
            Changed();
        // The cell stays selected, so a following MoveRight by cells continues from it.
        return;
    }
    const auto& story = Story();
    // A start at or past the end moves back to the last character: in a story of 20, position 20
    // becomes 19.
    const auto start = std::min(m_selection.start, story.Size() > 0 ? story.Size() - 1 : 0);
    // Taken before the edit, because the index describes the tree as it was read. Edited comes
    // after, when the change is made.
    const auto span = story.EditSpan(start, m_selection.end);
    const auto inserted = ReplaceText(story, start, m_selection.end, prepared);
    Edited(span);
    // The inserted text becomes the selection; collapsing to its end lets the caller continue
    // behind it.
    m_selection = {start, start + inserted, {}};
}

int DocumentState::MoveRight(int unit, int count, bool extend)
{
    Document();
    if (extend)
        FailWord(office::DispException, "MoveRight с расширением выделения не поддерживается.");
    // Checked before the unit, so a count of zero or less returns 0 even for an unsupported unit.
    if (count <= 0)
        return 0;
    if (unit == 1) {
        ResolveCell();
        const auto size = Story().Size();
        const auto from = m_selection.end;
        // Movement starts at the selection's end and stops at the last character: from 7 by 5 in a
        // story of 10 reaches 9 and returns 2.
        const auto to = std::min(size > 0 ? size - 1 : 0, from + static_cast<std::size_t>(count));
        m_selection = {to, to, {}};
        return static_cast<int>(to - from);
    }
    if (unit != 12)
        FailWord(office::DispException, "Единица перемещения " + std::to_string(unit) +
                                            " не поддерживается: доступны символ (1) и ячейка таблицы (12).");
    auto cell = m_selection.cell;
    if (!cell) {
        const auto& story = Story();
        if (story.Size() == 0)
            return 0;
        // A plain range counts as being in the cell around its first character; outside a table
        // nothing moves.
        cell = Enclosing(story.At(std::min(m_selection.start, story.Size() - 1)).node, "w:tc");
        if (!cell)
            return 0;
    }
    // The next cells of the table in reading order, also where an editor wrapped rows or cells in
    // content controls; cells of tables nested in a cell belong to their own table. The walk starts at
    // the cell, so a move costs the distance moved, not the size of the table.
    const auto table = Enclosing(cell, "w:tbl");
    if (!table)
        return 0;
    int moved = 0;
    // Running out of cells ends the move early: from the first cell of a 2 by 2 table, a count of
    // 5 moves 3.
    for (auto next = NextCell(cell, table); next && moved < count; next = NextCell(next, table)) {
        cell = next;
        ++moved;
    }
    // The positions are placeholders, as CharacterRange derives them from the cell. Without a move
    // the selection is left alone.
    if (moved > 0)
        m_selection = {0, 0, cell};
    return moved;
}

void DocumentState::Paste()
{
    auto& doc = Document();
    if (!m_session || !m_session->clipboard)
        FailWord(office::DispException, "Буфер обмена пуст: вставлять нечего.");
    ResolveCell();
    const auto part = m_storyPart.empty() ? doc.MainPart() : m_storyPart;
    ObjectBuilder build;
    try {
        // Adds the chart's parts and returns a builder for the drawing that refers to them. A
        // chart that fails its check throws here, before the story is edited.
        build = AddChart(doc, part, *m_session->clipboard);
    } catch (const PackageError& e) {
        FailWord(office::DispException, std::string("Не удалось вставить диаграмму: ") + e.what());
    }
    const auto start = m_selection.start;
    const auto& story = Story();
    const auto span = story.EditSpan(start, m_selection.end);
    ReplaceWithObject(story, start, m_selection.end, build);
    Edited(span);
    // The pasted object takes one position, so the cursor goes right behind it: pasted at 4, it
    // leaves the cursor at 5.
    m_selection = {start + 1, start + 1, {}};
}

void DocumentState::InsertFile(const std::filesystem::path& path)
{
    auto& doc = Document();
    if (!m_storyPart.empty())
        FailWord(office::DispException, "Вставка файла в колонтитул не поддерживается.");
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // An existing path that is no regular file, such as a folder, gets its own message; a missing
    // one falls through to the next check.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        FailWord(office::DispException, "Файл \"" + path.string() + "\" не является обычным файлом.");
    if (!std::filesystem::is_regular_file(status))
        FailWord(office::DispException, "Файл не найден: \"" + path.string() + "\".");
    std::unique_ptr<WordDocument> source;
    try {
        source = WordDocument::Open(path);
    } catch (const PackageError& e) {
        FailWord(office::DispException, std::string("Не удалось открыть файл: ") + e.what());
    }
    ResolveCell();
    const auto& before = Story();
    // The blocks go before, after or into the paragraph of the insertion point.
    const auto span = before.EditSpan(m_selection.start, m_selection.start);
    // Only the start of the selection is used, so selected text is not replaced.
    const auto following = InsertBody(doc, before, m_selection.start, *source);
    Edited(span);
    // InsertBody makes the earlier index invalid; this call applies the span just recorded before
    // positions are read again.
    const auto& story = Story();
    // The cursor goes to the first character after the inserted content, or to the story's last
    // character when that content ends the body.
    auto at = following ? story.FirstIndexIn(following) : story.Size();
    if (at >= story.Size())
        at = story.Size() > 0 ? story.Size() - 1 : 0;
    m_selection = {at, at, {}};
}

bool DocumentState::Find(const FindRequest& request)
{
    // Replace all in the page header acts on every header the pages show, as Word's does when sections
    // have headers of their own; the selection stays in the first.
    if (request.replace != 2 || m_storyPart.empty() || m_headerParts.size() < 2)
        return FindInStory(request);
    bool any = false;
    for (const auto& part : m_headerParts) {
        m_storyPart = part;
        ForgetStory();
        // Positions from one header mean nothing in the next, so each search starts at 0.
        m_selection = {};
        // FindInStory stands on the left of || so that it runs for each header, also after an
        // earlier one had a hit.
        any = FindInStory(request) || any;
    }
    m_storyPart = m_headerParts.front();
    ForgetStory();
    m_selection = {};
    return any;
}

bool DocumentState::FindInStory(const FindRequest& request)
{
    Document();
    ResolveCell();
    const auto needle = PrepareText(request.text);
    // An empty needle has no defined hits and is refused before the search.
    if (needle.empty())
        FailWord(office::DispException, "Не задан текст для поиска.");
    const auto& story = Story();
    const auto hits = FindAll(story.Text(), needle, {request.matchCase, request.wholeWord});
    const bool wrap = request.wrap == 1;

    if (request.replace == 2) {
        // With wrap all hits are replaced; otherwise those from the selection's start onward, or,
        // searching backward, those ending by it.
        std::vector<std::size_t> chosen;
        for (auto hit : hits)
            if (wrap || (request.forward ? hit >= m_selection.start : hit + needle.size() <= m_selection.start))
                chosen.push_back(hit);
        if (chosen.empty())
            return false;
        const auto replacement = PrepareText(request.replaceWith);
        std::vector<StoryText::BlockSpan> spans;
        spans.reserve(chosen.size());
        for (auto hit : chosen)
            spans.push_back(story.EditSpan(hit, hit + needle.size()));
        // Every hit in one pass over the story as read.
        ReplaceAll(story, chosen, needle.size(), replacement);
        // Start and end move by the length change of the hits that end at or before them. With a
        // needle of 3, a replacement of 5, hits at 0 and 10 and a selection of 12 to 20, the start
        // moves by 2 and the end by 4, giving 14 to 24.
        std::ptrdiff_t shiftStart = 0, shiftEnd = 0;
        // Signed, because a shorter replacement moves positions back.
        const auto delta = static_cast<std::ptrdiff_t>(replacement.size()) - static_cast<std::ptrdiff_t>(needle.size());
        for (auto hit : chosen) {
            if (hit + needle.size() <= m_selection.start)
                shiftStart += delta;
            if (hit + needle.size() <= m_selection.end)
                shiftEnd += delta;
        }
        for (const auto& span : spans)
            Edited(span);
        m_selection.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_selection.start) + shiftStart);
        m_selection.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_selection.end) + shiftEnd);
        ClampSelection();
        return true;
    }

    // A selection that is itself a hit (the previous search's result) is searched past, so that
    // repeated searches step from hit to hit.
    const bool onHit = m_selection.end - m_selection.start == needle.size() &&
                       std::find(hits.begin(), hits.end(), m_selection.start) != hits.end();
    std::optional<std::size_t> found;
    if (request.forward) {
        // With hits at 4 and 9 and a needle of 3, a selection of 4 to 7 finds 9, while a bare
        // cursor at 4 finds 4.
        for (auto hit : hits)
            if (hit > m_selection.start || (hit == m_selection.start && !onHit)) {
                found = hit;
                break;
            }
        // Wrapping can return the hit already selected when it is the only one.
        if (!found && wrap && !hits.empty())
            found = hits.front();
    } else {
        // A hit must end at or before the selection's start, so the one currently selected is not
        // found again.
        for (auto it = hits.rbegin(); it != hits.rend(); ++it)
            if (*it + needle.size() <= m_selection.start) {
                found = *it;
                break;
            }
        if (!found && wrap && !hits.empty())
            found = hits.back();
    }
    if (!found)
        return false;
    m_selection = {*found, *found + needle.size(), {}};
    // SetText replaces the hit just selected and leaves the new text selected.
    if (request.replace == 1)
        SetText(request.replaceWith);
    return true;
}

std::u32string DocumentState::SelectedText()
{
    const auto [start, end] = SelectionRange();
    return Story().Text().substr(start, end - start);
}

// Reads the range without resolving it in place, so a selected cell stays selected. Both ends are
// limited to the story's size, which keeps the substr in SelectedText within bounds.
std::pair<std::size_t, std::size_t> DocumentState::SelectionRange()
{
    Document();
    const auto range = CharacterRange();
    const auto size = Story().Size();
    const auto end = std::min(range.end, size);
    return {std::min(range.start, end), end};
}

void DocumentState::Publish()
{
    if (!m_session || !m_session->output)
        FailWord(office::DispException, "Не задано, куда записывать документы.");
    std::filesystem::path path;
    try {
        path = m_session->output->Write("Протокол", ".docx", Document().SaveToBytes());
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is not a std::runtime_error, so it needs a handler of its own.
        FailWord(office::DispException, "Не удалось записать документ. Недостаточно памяти.");
    } catch (const std::runtime_error& e) {
        FailWord(office::DispException, WriteFailureText("Не удалось записать документ", e));
    }
    // Set only after Write has returned, so a failed write does not mark the document as written.
    m_writtenAsIs = true;
    m_session->output->Published(path);
}

void DocumentState::AddCustomXml(const std::string& xml)
{
    Document().AddCustomXml(xml);
    // The story's text is not touched, so the cached index is kept and only the flag changes.
    m_writtenAsIs = false;
}

void DocumentState::SetVisible(bool visible)
{
    Document();
    // Showing a visible, unchanged document again writes nothing, but hiding and then showing it
    // publishes a new file. If publishing throws, m_visible keeps its old value.
    if (visible && !(m_visible && m_writtenAsIs))
        Publish();
    m_visible = visible;
}

void DocumentState::Close(int saveChanges)
{
    Document();
    // Zero discards changes; other values publish them if the last written file is out of date.
    // This precedes the reset, so a failed write leaves the document open.
    if (saveChanges != 0 && !m_writtenAsIs)
        Publish();
    m_document.reset();
    // The indexes refer to nodes of the document just released, so both the current and the saved
    // one go with it.
    ForgetStory();
    m_mainStory.reset();
    m_mainEdited.clear();
    m_selection = {};
}

} // namespace pelmatic::ooxml::doc
