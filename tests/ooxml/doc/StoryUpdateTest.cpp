// The story a document keeps between calls follows every edit in place: after each kind of edit it
// equals a new reading of the markup, character for character and node for node.
#include "DocFixtures.h"
#include "text/Utf8.h"

#include "ooxml/doc/StoryText.h"
#include "ooxml/doc/Xml.h"

#include <gtest/gtest.h>

#include <functional>

namespace pelmatic::ooxml::doc::test {
namespace {

// Searches match case and whole words and wrap around, so a step finds its text wherever the
// previous one left the selection. Replace mode 0 selects the hit, 1 replaces one hit and 2
// replaces all.
FindRequest Request(const std::string& text, int replace, const std::string& with = "")
{
    FindRequest r;
    r.text = text;
    r.matchCase = r.wholeWord = true;
    r.wrap = 1;
    r.replace = replace;
    r.replaceWith = with;
    return r;
}

// The text is put into the markup unescaped, so it must hold no & or <. The space attribute keeps
// blanks at the edges of a run.
std::string TextRun(const std::string& text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A table cell has to contain at least one paragraph, so even a one-word cell gets its own.
std::string Cell(const std::string& text)
{
    return "<w:tc><w:tcPr/><w:p>" + TextRun(text) + "</w:p></w:tc>";
}

/// Paragraphs, a placeholder split over runs, a tab and a break, a hyperlink, a content control, a
/// table and an empty paragraph between them; then a placeholder in every other paragraph, so that
/// one replacement edits many separate stretches.
std::string Body()
{
    // Placeholders are shared out between the steps: {{:A}} stands in five different surroundings,
    // {{:B}} occurs once split over two runs and once whole, and {{:M}} in twelve paragraphs, each
    // followed by one that must stay as it is.
    std::string many;
    for (int i = 0; i < 12; ++i)
        many += "<w:p>" + TextRun("{{:M}} " + std::to_string(i)) + "</w:p><w:p>" + TextRun("между") + "</w:p>";
    return many + "<w:p>" + TextRun("Начало {{:A}} и {{") + TextRun(":B}}") + "</w:p>" +
           "<w:p>" + TextRun("до") + "<w:r><w:tab/><w:t>{{:A}}</w:t><w:br/></w:r>" +
           "<w:hyperlink r:id=\"rId99\">" + TextRun("ссылка {{:C}}") + "</w:hyperlink></w:p>" +
           "<w:sdt><w:sdtPr/><w:sdtContent><w:p>" + TextRun("в поле {{:A}} {{:GRAPH}}") + "</w:p></w:sdtContent></w:sdt>" +
           "<w:p/>" +
           "<w:tbl><w:tblPr/><w:tblGrid/><w:tr>" + Cell("{{:CELL}}") + Cell("1.2") + Cell("{{:A}}") + "</w:tr><w:tr>" +
           Cell("2.1") + Cell("2.2") + Cell("{{:D}}") + "</w:tr></w:tbl>" +
           "<w:p>" + TextRun("вставка: до|после {{:B}}") + "</w:p>" +
           "<w:p>" + TextRun("последний {{:A}}") + "</w:p>";
}

// Both stories read the same DOM, so nodes can be compared by identity. The text is compared first
// and fatally, which keeps the index loop within the kept story. The view must be on the main
// text, because the new reading is made from the body.
void ExpectSameAsNewReading(DocumentState& state)
{
    const StoryText& kept = state.Story();
    const StoryText fresh(state.Document().Body());
    ASSERT_EQ(text::EncodeUtf8(kept.Text()), text::EncodeUtf8(fresh.Text()));
    for (std::size_t i = 0; i < fresh.Size(); ++i) {
        const CharRef a = kept.At(i), b = fresh.At(i);
        ASSERT_TRUE(a.node == b.node && a.offset == b.offset && a.kind == b.kind) << "character " << i;
        ASSERT_EQ(kept.ElementStart(i), fresh.ElementStart(i)) << "character " << i;
    }
    // Checks the lookup from node to index as well, which an edit could leave out of date although
    // the characters agree.
    for (const auto& found : state.Document().Body().select_nodes(".//w:p | .//w:tc | .//w:tbl | .//w:t")) {
        const auto node = found.node();
        ASSERT_EQ(kept.FirstIndexIn(node), fresh.FirstIndexIn(node)) << node.name();
        ASSERT_EQ(kept.NextIndexOf(node, 0), fresh.NextIndexOf(node, 0)) << node.name();
    }
}

TEST(StoryUpdate, EveryEditLeavesTheStoryAsANewReadingWouldBe)
{
    TempDir dir;
    WriteDocx(dir / "part.docx", {.body = "<w:p>" + TextRun("ВСТАВКА {{:A}}") + "</w:p><w:tbl><w:tr>" + Cell("т") +
                                          "</w:tr></w:tbl>"});
    auto session = std::make_shared<Session>();
    session->clipboard = MakeChartClip({1.5, 0.2});
    auto state = OpenState({.body = Body(), .header = "<w:p>" + TextRun("Протокол № {{:A}}") + "</w:p>"}, session);

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps share one state and build on each other, so their order is fixed: the "аа" typed
    // by the first is what a later one deletes, and "первая" from the cell step is where a file is
    // inserted afterwards.
    const Step steps[] = {
        {"replace all in place, one hit split over runs", [&] { EXPECT_TRUE(state->Find(Request("{{:A}}", 2, "аа"))); }},
        {"replace all with breaks and tabs",
         [&] { EXPECT_TRUE(state->Find(Request("{{:B}}", 2, "строка 1\nстрока 2\tстолбец"))); }},
        {"replace all in many separate paragraphs",
         [&] { EXPECT_TRUE(state->Find(Request("{{:M}}", 2, "м\tм"))); }},
        {"replace one in a hyperlink", [&] { EXPECT_TRUE(state->Find(Request("{{:C}}", 1, "ц"))); }},
        {"edit the header and come back, the main text kept meanwhile",
         [&] {
             // Selects and changes a placeholder before leaving for the header. On return the same
             // text must still be selected, so the main story's selection has to survive edits
             // made in the other one.
             ASSERT_TRUE(state->Find(Request("{{:D}}", 0)));
             state->SetText("{{:D}}!");
             state->SeekView(1);
             EXPECT_TRUE(state->Find(Request("{{:A}}", 2, "1/2026")));
             EXPECT_EQ(text::EncodeUtf8(state->Story().Text()), "Протокол № 1/2026\r");
             state->SeekView(0);
             EXPECT_EQ(text::EncodeUtf8(state->SelectedText()), "{{:D}}!");
         }},
        {"replace all by nothing", [&] { EXPECT_TRUE(state->Find(Request("аа", 2, ""))); }},
        {"fill cells one by one",
         [&] {
             ASSERT_TRUE(state->Find(Request("{{:CELL}}", 0)));
             state->SetText("первая");
             ASSERT_EQ(state->MoveRight(12, 1, false), 1);
             state->SetText("вторая\nстрока");
             // Two cells on from "1.2" crosses the row end: past the third cell of the first row
             // to "2.1" in the second. The next single step reaches "2.2".
             ASSERT_EQ(state->MoveRight(12, 2, false), 2);
             state->SetText("");
             ASSERT_EQ(state->MoveRight(12, 1, false), 1);
             state->SetText("2.2 новая");
             EXPECT_TRUE(state->Find(Request("{{:D}}", 2, "д")));
         }},
        {"paste a chart in a content control",
         [&] {
             ASSERT_TRUE(state->Find(Request("{{:GRAPH}}", 0)));
             state->SetText("");
             state->Paste();
         }},
        {"insert a file splitting a paragraph",
         [&] {
             // The bar marks the split point. With it deleted, the file goes in between "до" and
             // "после", in the middle of a paragraph.
             ASSERT_TRUE(state->Find(Request("|", 0)));
             state->SetText("");
             state->InsertFile(dir / "part.docx");
             state->SetText("после вставки ");
         }},
        {"insert a file at the end of a cell",
         [&] {
             ASSERT_TRUE(state->Find(Request("первая", 0)));
             // Collapsing first leaves an insertion point in the cell instead of a selected word.
             state->Collapse(true);
             state->InsertFile(dir / "part.docx");
         }},
        {"type over the whole story, joining its paragraphs",
         [&] {
             state->WholeStory();
             state->SetText("всё");
         }},
    };
    // The unedited story is compared too, so a difference there is not blamed on the first step.
    ExpectSameAsNewReading(*state);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        ExpectSameAsNewReading(*state);
        // A fatal failure inside a step or the comparison returns only from that function.
        // Stopping here keeps later steps from running on a state already known to be wrong.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace pelmatic::ooxml::doc::test
