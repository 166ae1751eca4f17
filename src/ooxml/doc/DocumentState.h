#ifndef PELMATIC_OOXML_DOC_DOCUMENTSTATE_H
#define PELMATIC_OOXML_DOC_DOCUMENTSTATE_H

#include "ooxml/Session.h"
#include "ooxml/doc/StoryText.h"
#include "ooxml/doc/WordDocument.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pelmatic::ooxml::doc {

/// The name the built-in document server gives as the source of its errors.
inline constexpr const char* WordServerName = "Pelmatic Word";

/// Throws office::AutomationError from the document server.
[[noreturn]] void FailWord(std::int32_t code, const std::string& description);

/// One Find.Execute, with Word's meaning of each argument.
struct FindRequest {
    std::string text;
    bool matchCase = false;
    bool wholeWord = false;
    bool forward = true;
    /// 0 stop at the end of the story, 1 continue at its start, 2 (ask) taken as 0.
    int wrap = 0;
    /// 0 select the first hit, 1 replace it, 2 replace every hit in the story.
    int replace = 0;
    std::string replaceWith;
};

/// An open document of the built-in server: its package, the story the view is in, the selection,
/// whether it is shown, and what happens when it is shown or closed. Every object of the document
/// (Window, Selection, Find, View) works on this.
class DocumentState {
public:
    DocumentState(std::shared_ptr<Session> session, std::unique_ptr<WordDocument> document, bool visible);

    /// Returns the package; throws AutomationError once the document is closed.
    WordDocument& Document();

    /// Switches the view: 0 the main text, 1 the primary page header of the last section (created
    /// when missing). The selection goes to the start of the header, and back to where it was in the
    /// main text.
    void SeekView(int view);

    /// Selects the whole current story.
    void WholeStory();
    /// Collapses the selection to its end (`toEnd`) or its start.
    void Collapse(bool toEnd);
    /// Replaces the selection by `text` (literal; control characters dropped, tab and line ends
    /// kept as tab and line break) and selects the new text.
    void SetText(std::string_view text);
    /// Moves right by `count` units: unit 12 moves cell by cell in reading order across row ends and
    /// selects the contents of the cell reached; unit 1 moves by characters. Returns the units moved.
    int MoveRight(int unit, int count, bool extend);
    /// Replaces the selection by the chart on the session's clipboard, as an inline chart.
    void Paste();
    /// Inserts the body of the document at `path` at the selection.
    void InsertFile(const std::filesystem::path& path);
    /// Runs one search (and replacement) from the selection; returns true when something was found.
    bool Find(const FindRequest& request);

    /// Returns the selected text (story characters, as StoryText gives them).
    std::u32string SelectedText();
    /// Returns the first and one-past-last character of the selection in the current story.
    std::pair<std::size_t, std::size_t> SelectionRange();
    /// Returns the current story's text.
    const StoryText& Story();

    /// Adds a custom XML data part holding `xml` (WordDocument::AddCustomXml).
    void AddCustomXml(const std::string& xml);

    /// Shows or hides the document. Showing a document not yet written in its present state writes
    /// it as .docx to the session's output location and publishes it.
    void SetVisible(bool visible);
    /// Closes the document: 0 discards it; -1 or -2 (and an omitted argument) keep it, writing it
    /// first when its present state was not written yet.
    void Close(int saveChanges);
    /// Returns true once the document is closed.
    bool IsClosed() const { return !m_document; }

private:
    /// One Find.Execute in the story in view.
    bool FindInStory(const FindRequest& request);
    struct Range {
        std::size_t start = 0;
        std::size_t end = 0;
        pugi::xml_node cell; // a whole table cell is selected
    };

    pugi::xml_node StoryRoot();
    /// The current story's markup changed beyond what the story can follow: it is read again when
    /// next needed.
    void Changed();
    /// The markup of blocks `span` of the story as read changed: they are read again when the story
    /// is next needed, and the rest of it is kept.
    void Edited(StoryText::BlockSpan span);
    /// Forgets the story read, for another story or a closed document.
    void ForgetStory();
    Range CharacterRange();
    void ResolveCell();
    void Publish();
    void ClampSelection();

    std::shared_ptr<Session> m_session;
    std::unique_ptr<WordDocument> m_document;
    bool m_visible = false;
    bool m_writtenAsIs = false;
    std::string m_storyPart; // empty for the main text
    std::vector<std::string> m_headerParts; // the page headers shown, while the header is in view
    Range m_selection;
    Range m_mainSelection;
    std::optional<StoryText> m_story;
    /// Blocks of m_story (as numbered when it was last brought up to date) edited since.
    std::vector<StoryText::BlockSpan> m_edited;
    /// The main text's story and its edited blocks while a header is in view.
    std::optional<StoryText> m_mainStory;
    std::vector<StoryText::BlockSpan> m_mainEdited;
};

} // namespace pelmatic::ooxml::doc

#endif
