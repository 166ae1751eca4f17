// Moving by table cell, writing cells, pasting a chart, inserting a file with everything it relates to.
#include "DocFixtures.h"

#include "ooxml/doc/Xml.h"

#include <gtest/gtest.h>

#include <set>

namespace pelmatic::ooxml::doc::test {
namespace {

// Text goes into the XML unescaped, so callers must pass XML-safe strings. Empty text leaves the
// run out altogether: the cell then holds one centred paragraph with no w:r. The w:jc and w:i
// marks are there so that a test can tell whether a written cell kept its paragraph and run
// formatting.
std::string Cell(const std::string& text)
{
    return "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" +
           (text.empty() ? std::string() : "<w:r><w:rPr><w:i/></w:rPr><w:t>" + text + "</w:t></w:r>") + "</w:p></w:tc>";
}

/// A table of `rows` x `cols` cells named "r.c", with `first` in cell (1, 2).
std::string Table(int rows, int cols, const std::string& first)
{
    std::string xml = "<w:tbl><w:tblPr/><w:tblGrid/>";
    // Rows and columns count from 1, to match the "r.c" names. With 3 rows of 4 columns the cells
    // read 1.1, first, 1.3, 1.4, 2.1 and so on. A table with one column has no cell (1, 2), so
    // `first` would not appear in it.
    for (int r = 1; r <= rows; ++r) {
        xml += "<w:tr>";
        for (int c = 1; c <= cols; ++c)
            xml += Cell(r == 1 && c == 2 ? first : std::to_string(r) + "." + std::to_string(c));
        xml += "</w:tr>";
    }
    return xml + "</w:tbl><w:p/>";
}

// The query goes down to any depth, so a cell of a nested table is listed as well as the cell
// around it. The tests compare the result with a flat list, row after row.
std::vector<std::string> CellTexts(WordDocument& doc)
{
    std::vector<std::string> out;
    for (auto tc : doc.Body().select_nodes(".//w:tc"))
        out.push_back(AllText(tc.node()));
    return out;
}

// Asks for an exact, whole-word hit and sets no replacement, so Find just moves the selection onto
// the text. A SetText that follows overwrites what was found, which is how the tests fill a
// placeholder.
FindRequest Select(const std::string& text)
{
    FindRequest r;
    r.text = text;
    r.matchCase = r.wholeWord = true;
    r.wrap = 1;
    return r;
}

TEST(CellMoves, WalkInReadingOrderAcrossRowEndsAndReplaceWholeCells)
{
    // The paragraph before the table keeps the first cell away from the start of the document, so
    // the search has to carry the selection into the table.
    auto state = OpenState({.body = "<w:p><w:r><w:t>До таблицы</w:t></w:r></w:p>" + Table(3, 4, "{{:OMRA_Dmax}}")});
    ASSERT_TRUE(state->Find(Select("{{:OMRA_Dmax}}")));
    // Overwriting the placeholder must leave the selection inside cell (1, 2), because the moves
    // below count from there.
    state->SetText("4.50");
    // The voltage table's walk: two cells at a time from the measured value of row 1.
    const char* values[] = {"НЕ соотв.", "2.10", "соотв.", "180", "соотв."};
    // Numbering the 12 cells in reading order, the walk starts in cell 2 and lands on 4, 6, 8, 10
    // and 12. The step from 4 to 6 crosses a row end: from (1, 4) past (2, 1) to (2, 2). The
    // return value is the number of cells moved, so each step must give 2.
    for (auto* value : values) {
        EXPECT_EQ(state->MoveRight(12, 2, false), 2);
        state->SetText(value);
    }
    EXPECT_EQ(CellTexts(state->Document()),
              (std::vector<std::string>{"1.1", "4.50", "1.3", "НЕ соотв.", "2.1", "2.10", "2.3", "соотв.", "3.1",
                                        "180", "3.3", "соотв."}));
    // A written cell keeps its paragraph and run formatting.
    auto tc = state->Document().Body().select_node("(.//w:tc)[4]").node();
    // Cell 4 held "1.4" before the walk and "НЕ соотв." after it. Its w:jc and w:i came from
    // Cell(), so finding them here shows that SetText replaced the text and not the paragraph or
    // run around it.
    EXPECT_TRUE(tc.child("w:p").child("w:pPr").child("w:jc"));
    EXPECT_TRUE(tc.child("w:p").child("w:r").child("w:rPr").child("w:i"));
    EXPECT_EQ(tc.select_nodes("w:p").size(), 1u);
    // A cell move selects the cell's contents.
    EXPECT_EQ(state->MoveRight(12, 1, false), 0); // the last cell: nowhere to go
    // A move that cannot be made returns 0 and leaves the last cell's contents selected, so a
    // caller that ignores the result stays in the last cell.
    EXPECT_EQ(state->SelectedText(), U"соотв.");
}

// The selection of a newly opened document is in the plain paragraph, so the first cell move has
// no table to work in and returns 0. The second cell has two paragraphs, which covers reading and
// overwriting a selection that spans a paragraph end.
TEST(CellMoves, OutsideATableNothingMovesAndCellsWithSeveralParagraphsBecomeOne)
{
    auto state = OpenState({.body = "<w:p><w:r><w:t>текст</w:t></w:r></w:p>" +
                                    std::string("<w:tbl><w:tr>") + Cell("a") +
                                    "<w:tc><w:p><w:r><w:t>b1</w:t></w:r></w:p><w:p><w:r><w:t>b2</w:t></w:r></w:p></w:tc>" +
                                    "</w:tr></w:tbl><w:p/>"});
    EXPECT_EQ(state->MoveRight(12, 1, false), 0);
    ASSERT_TRUE(state->Find(Select("a")));
    EXPECT_EQ(state->MoveRight(12, 1, false), 1);
    // The selected text joins the paragraphs with "\r", and no mark follows the last one.
    EXPECT_EQ(state->SelectedText(), U"b1\rb2");
    state->SetText("b");
    // Both paragraphs' text must be gone: if just the first were overwritten, the second cell
    // would read "bb2".
    EXPECT_EQ(CellTexts(state->Document()), (std::vector<std::string>{"a", "b"}));
}

// Row 1 holds the placeholder and a cell with a table inside; row 2 sits in a content control, so
// it is not a direct child of w:tbl. Walking by cell has to find that row and must treat the
// nested table as content of its outer cell.
TEST(CellMoves, RowsInContentControlsAndNestedTablesKeepTheReadingOrder)
{
    const std::string nested = "<w:tc><w:tbl><w:tr>" + Cell("n1") + Cell("n2") + "</w:tr></w:tbl><w:p/></w:tc>";
    auto state = OpenState({.body = "<w:tbl><w:tr>" + Cell("{{:OMRA_X}}") + nested + "</w:tr>"
                                    "<w:sdt><w:sdtContent><w:tr>" + Cell("b1") + Cell("b2") + "</w:tr></w:sdtContent></w:sdt>"
                                    "</w:tbl><w:p/>"});
    ASSERT_TRUE(state->Find(Select("{{:OMRA_X}}")));
    std::vector<std::u32string> seen;
    // The loop ends when MoveRight returns 0 at the last cell. Three stops are expected: the outer
    // cell as a whole, then b1 and b2. The nested n1 and n2 are no stops of their own; they show
    // up inside the outer cell's text, each closed by "\r\a".
    while (state->MoveRight(12, 1, false) == 1)
        seen.push_back(state->SelectedText());
    EXPECT_EQ(seen, (std::vector<std::u32string>{U"n1\r\an2\r\a", U"b1", U"b2"}));
}

// Pastes the same clip twice at the place of a placeholder, then saves and reopens the document.
// The checks run on the reopened copy, so the ids, relationships and content types they see are
// those that reached the saved bytes.
TEST(ChartPaste, BecomesAnInlineChartPartWithUniqueIds)
{
    auto session = std::make_shared<Session>();
    session->clipboard = MakeChartClip({1.5, 0.2, 0.05});
    // The name mixes characters that need escaping in an attribute with control characters. U+0001
    // is not allowed in XML 1.0 at all, so writing it through would make the part unreadable.
    // After the round trip the newline and the tab are spaces, U+0001 is gone, and the quotes,
    // angle brackets and ampersand are intact.
    session->clipboard->name = "Диаграмма\n\x01\t1 \"<&>\"";
    // The header already holds a drawing with id 7: the pasted one must not reuse it.
    const std::string drawing =
        "<w:r><w:drawing><wp:inline><wp:extent cx=\"1\" cy=\"1\"/><wp:docPr id=\"7\" name=\"logo\"/></wp:inline></w:drawing></w:r>";
    auto state = OpenState({.body = "<w:p><w:r><w:t>График: {{:OMRA_GRAPH}} конец</w:t></w:r></w:p>",
                            .header = "<w:p xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">" +
                                      drawing + "</w:p>"},
                           session);
    ASSERT_TRUE(state->Find(Select("{{:OMRA_GRAPH}}")));
    // Writing an empty string deletes the placeholder and leaves an insertion point in the middle
    // of the run. The spaces on both sides stay, which is why the text expected below has two in a
    // row.
    state->SetText("");
    state->Paste();
    state->Paste(); // a second copy gets its own part and id

    auto& doc = state->Document();
    auto reread = WordDocument::FromPackage(Package::FromBytes(doc.SaveToBytes()), "reread");
    EXPECT_EQ(AllText(reread->Body()), "График:  конец");
    auto charts = reread->Body().select_nodes(".//wp:inline");
    ASSERT_EQ(charts.size(), 2u);
    // Seeding the set with the header's id 7 makes the insert below fail if a pasted drawing takes
    // that id. Drawing ids are thus compared across parts, not just within the body.
    std::set<std::string> ids{"7"}, parts;
    for (auto hit : charts) {
        auto inl = hit.node();
        EXPECT_TRUE(ids.insert(inl.child("wp:docPr").attribute("id").value()).second);
        EXPECT_STREQ(inl.child("wp:docPr").attribute("name").value(), "Диаграмма  1 \"<&>\"");
        auto chart = inl.select_node(".//c:chart").node();
        // The r:id in the body means something only in the relationships of the main part. The
        // target is then resolved against that same part to get a full part name for the content
        // type and the raw bytes.
        const auto* rel = reread->Rels(reread->MainPart()).Find(chart.attribute("r:id").value());
        ASSERT_TRUE(rel);
        EXPECT_EQ(rel->type, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart");
        const auto part = Relationships::Resolve(reread->MainPart(), rel->target);
        // A second paste that shared the first one's part would return false from insert here.
        EXPECT_TRUE(parts.insert(part).second);
        EXPECT_EQ(reread->Types().TypeOf(part), "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
        // 0.05 is the last of the three values given to MakeChartClip, so the data of the clip
        // must be in the chart part itself.
        EXPECT_NE(reread->Raw(part).find("<c:v>0.05</c:v>"), std::string::npos);
    }
    // The text around the placeholder stays in order: "График: " [chart][chart] " конец".
    auto run = charts[0].node().parent().parent();
    // The parent of wp:inline is w:drawing, and its parent must be a run: the chart is placed
    // inside the paragraph's text, not beside the paragraph.
    EXPECT_STREQ(run.name(), "w:r");
}

// No session with a clip is handed to OpenState, so there is nothing to paste. Paste reports that
// by throwing and not by silently doing nothing.
TEST(ChartPaste, EmptyClipboardIsAnError)
{
    auto state = OpenState({.body = "<w:p/>"});
    EXPECT_THROW(state->Paste(), office::AutomationError);
}

TEST(ChartPaste, AClipFromElsewhereIsCheckedBeforeItJoinsThePackage)
{
    // Three ways to be no chart: XML that is cut off before its tags close, well-formed XML whose
    // root is another kind of document, and no text at all.
    const std::string unsound[] = {
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart>",
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>",
        "",
    };
    for (const auto& xml : unsound) {
        SCOPED_TRACE(xml);
        auto session = std::make_shared<Session>();
        session->clipboard = MakeChartClip({1, 2});
        // The cases are about clips without the `written` flag. The assertion stops the test if
        // the fixture ever begins to set it.
        ASSERT_FALSE(session->clipboard->written);
        session->clipboard->chartXml = xml;
        auto state = OpenState({.body = "<w:p/>"}, session);
        // The exception is half of the check. The saved package must also hold no part under
        // charts/ and the body no wp:inline, so a refused paste leaves neither a stray part nor a
        // drawing that points nowhere.
        EXPECT_THROW(state->Paste(), office::AutomationError);
        const auto saved = Package::FromBytes(state->Document().SaveToBytes());
        for (const auto& name : saved.PartNames())
            EXPECT_EQ(name.find("charts/"), std::string::npos) << name;
        auto reread = WordDocument::FromPackage(Package::FromBytes(state->Document().SaveToBytes()), "reread");
        EXPECT_TRUE(reread->Body().select_nodes(".//wp:inline").empty());
    }
}

TEST(InsertFile, MergesStylesListsRelatedPartsAndIds)
{
    TempDir dir;
    // The section: its own style, a style the target also defines, a list, an image, a chart,
    // a bookmark and a drawing id that collide with the target's, and a note reference.
    DocParts section;
    // The two Heading1 styles differ in colour, FF0000 here and 000080 in the report, so the
    // colour shows which one survived. The Result style refers to list 1 from inside styles.xml,
    // so that reference is in play as well as those in the body.
    section.styles =
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:rPr><w:color w:val=\"FF0000\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Result\"><w:name w:val=\"Result\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>";
    section.numbering =
        "<w:abstractNum w:abstractNumId=\"0\"><w:nsid w:val=\"11111111\"/><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    // The report uses rId5 and media/image1.png too, with other bytes behind them. Copying either
    // the id or the part name unchanged would show the wrong picture or overwrite the report's.
    section.bodyRels =
        "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>"
        "<Relationship Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart\" Target=\"charts/chart1.xml\"/>";
    section.extraParts["word/media/image1.png"] = "PNG-BYTES";
    section.extraParts["word/charts/chart1.xml"] = MakeChartClip({1, 2}).chartXml;
    // This target is relative to the chart's folder: from word/charts, "../embeddings/book1.xlsx"
    // is word/embeddings/book1.xlsx. The workbook can be reached through the chart alone, so
    // copying has to follow relationships of relationships.
    section.extraParts["word/charts/_rels/chart1.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/package\" Target=\"../embeddings/book1.xlsx\"/></Relationships>";
    section.extraParts["word/embeddings/book1.xlsx"] = "XLSX-BYTES";
    // The picture gets its type from its extension, the chart from an override for its exact part
    // name. A chart copied under a new name therefore needs an override of its own.
    section.extraTypes = "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                         "<Override PartName=\"/word/charts/chart1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>";
    section.body =
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"s\"/><w:r><w:t>Раздел</w:t></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"Result\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>пункт</w:t>"
        "<w:footnoteReference w:id=\"1\"/></w:r></w:p>"
        "<w:p><w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"img\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:blip r:embed=\"rId5\"/></a:graphic></wp:inline></w:drawing></w:r>"
        "<w:r><w:drawing><wp:inline><wp:docPr id=\"2\" name=\"chart\"/><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId6\"/>"
        "</wp:inline></w:drawing></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>ячейка</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:sectPr><w:pgSz w:w=\"100\" w:h=\"100\"/></w:sectPr>";
    WriteDocx(dir / "section.docx", section);

    DocParts report;
    report.styles = "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:rPr><w:color w:val=\"000080\"/></w:rPr></w:style>";
    // With the same numbering text on both sides, the list id, the abstract list id and the nsid
    // all collide.
    report.numbering = section.numbering;
    report.bodyRels = "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>";
    report.extraParts["word/media/image1.png"] = "REPORT-PNG";
    report.extraTypes = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    report.body = "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"r\"/><w:r><w:t>Протокол</w:t></w:r><w:bookmarkEnd w:id=\"0\"/>"
                  "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"logo\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                  "<a:blip r:embed=\"rId5\"/></a:graphic></wp:inline></w:drawing></w:r></w:p><w:p/>";
    auto state = OpenState(report);
    state->WholeStory();
    // The collapsed selection ends up behind the report's content: the text expected below has
    // "Протокол" before both copies of the section.
    state->Collapse(true);
    state->InsertFile(dir / "section.docx");
    state->InsertFile(dir / "section.docx"); // twice: the second copy must not collide with the first

    auto reread = WordDocument::FromPackage(Package::FromBytes(state->Document().SaveToBytes()), "reread");
    auto body = reread->Body();
    EXPECT_EQ(AllText(body), "ПротоколРазделпунктячейкаРазделпунктячейка");
    // The page settings of the section are not carried over; notes are left out.
    EXPECT_EQ(body.select_nodes(".//w:sectPr").size(), 1u);
    // Neither body text sets a page width of 11906; the report has it from the fixture. Finding
    // 100 here would mean that the section's own w:sectPr had replaced the report's.
    EXPECT_STREQ(body.child("w:sectPr").child("w:pgSz").attribute("w:w").value(), "11906");
    EXPECT_EQ(body.select_nodes(".//w:footnoteReference").size(), 0u);

    // Styles: the target's Heading1 wins, the new one is added once.
    auto styles = reread->Xml("word/styles.xml").document_element();
    EXPECT_EQ(styles.select_nodes("w:style[@w:styleId='Heading1']").size(), 1u);
    EXPECT_STREQ(styles.select_node("w:style[@w:styleId='Heading1']//w:color").node().attribute("w:val").value(), "000080");
    // The first insertion brings this style in; the second must find it there and add nothing.
    EXPECT_EQ(styles.select_nodes("w:style[@w:styleId='Result']").size(), 1u);

    // Lists: every inserted list instance has its own id pointing at its own abstract list.
    auto numbering = reread->Xml("word/numbering.xml").document_element();
    std::set<std::string> numIds, abstractIds, nsids;
    for (auto n : numbering.children("w:num"))
        EXPECT_TRUE(numIds.insert(n.attribute("w:numId").value()).second);
    for (auto a : numbering.children("w:abstractNum")) {
        EXPECT_TRUE(abstractIds.insert(a.attribute("w:abstractNumId").value()).second);
        EXPECT_TRUE(nsids.insert(a.child("w:nsid").attribute("w:val").value()).second);
    }
    // One list belongs to the report and one comes with each insertion, so there are three. A
    // larger count would mean that the Result style's reference or a repeated copy had created
    // extra lists.
    EXPECT_EQ(numIds.size(), 3u);
    std::set<std::string> usedNums;
    for (auto hit : body.select_nodes(".//w:numPr/w:numId"))
        usedNums.insert(hit.node().attribute("w:val").value());
    // The report's body has no numbered paragraph, so these ids come from the inserted ones, one
    // id per insertion. Id "1" is the report's own list; using it would make the inserted items
    // continue that list's numbering.
    EXPECT_EQ(usedNums.size(), 2u);
    for (const auto& id : usedNums) {
        EXPECT_TRUE(numIds.count(id)) << id;
        EXPECT_NE(id, "1");
    }
    // Abstract lists come before list instances.
    bool seenNum = false;
    // The flag turns on at the first w:num, and any w:abstractNum after that fails. A merge that
    // just appended new abstract lists at the end would be caught here.
    for (auto child : numbering.children()) {
        if (std::string_view(child.name()) == "w:num")
            seenNum = true;
        else if (std::string_view(child.name()) == "w:abstractNum") {
            EXPECT_FALSE(seenNum);
        }
    }

    // Drawing ids and bookmark ids are unique; relationships resolve to copied parts.
    std::set<std::string> docPrIds, bookmarkIds, images;
    for (auto hit : body.select_nodes(".//wp:docPr"))
        EXPECT_TRUE(docPrIds.insert(hit.node().attribute("id").value()).second);
    // The report's logo plus a picture and a chart from each of two insertions: 1 + 2 × 2 = 5.
    EXPECT_EQ(docPrIds.size(), 5u);
    for (auto hit : body.select_nodes(".//w:bookmarkStart"))
        EXPECT_TRUE(bookmarkIds.insert(hit.node().attribute("w:id").value()).second);
    EXPECT_EQ(bookmarkIds.size(), 3u);
    auto& rels = reread->Rels(reread->MainPart());
    for (auto hit : body.select_nodes(".//a:blip")) {
        const auto* rel = rels.Find(hit.node().attribute("r:embed").value());
        ASSERT_TRUE(rel);
        images.insert(Relationships::Resolve(reread->MainPart(), rel->target));
    }
    // The report's own picture and one copy per insertion. The second insertion gets a part of its
    // own although its bytes equal those of the first.
    EXPECT_EQ(images.size(), 3u);
    EXPECT_EQ(reread->Raw("word/media/image1.png"), "REPORT-PNG");
    for (const auto& image : images) {
        if (image != "word/media/image1.png") {
            EXPECT_EQ(reread->Raw(image), "PNG-BYTES");
            EXPECT_EQ(reread->Types().TypeOf(image), "image/png");
        }
    }
    std::set<std::string> charts;
    for (auto hit : body.select_nodes(".//c:chart")) {
        const auto* rel = rels.Find(hit.node().attribute("r:id").value());
        ASSERT_TRUE(rel);
        const auto chart = Relationships::Resolve(reread->MainPart(), rel->target);
        charts.insert(chart);
        // The workbook is looked up in the chart's relationships and resolved against the chart's
        // part name, since a relative target has meaning just from the part that owns it.
        EXPECT_EQ(reread->Types().TypeOf(chart), "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
        // The chart's own relationship (its workbook) came along.
        const auto* book = reread->Rels(chart).FirstOfType("http://schemas.openxmlformats.org/officeDocument/2006/relationships/package");
        ASSERT_TRUE(book);
        EXPECT_EQ(reread->Raw(Relationships::Resolve(chart, book->target)), "XLSX-BYTES");
    }
    EXPECT_EQ(charts.size(), 2u);
}

TEST(InsertFile, LandsAtTheSelectionSplittingItsParagraph)
{
    TempDir dir;
    WriteDocx(dir / "part.docx", {.body = "<w:p><w:r><w:t>ВСТАВКА</w:t></w:r></w:p>"});
    auto state = OpenState({.body = "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>начало|конец</w:t></w:r></w:p>"});
    // This request leaves matchCase and wholeWord at their defaults, unlike Select(): the "|"
    // stands between letters, not as a word of its own.
    FindRequest r;
    r.text = "|";
    r.wrap = 1;
    ASSERT_TRUE(state->Find(r));
    state->SetText("");
    state->InsertFile(dir / "part.docx");
    std::vector<std::string> paragraphs;
    for (auto p : state->Document().Body().children("w:p"))
        paragraphs.push_back(AllText(p));
    // Deleting the "|" leaves the insertion point inside one bold run. A whole paragraph cannot go
    // into a run, so the text before and after the point must end up in paragraphs of their own:
    // one paragraph becomes three.
    EXPECT_EQ(paragraphs, (std::vector<std::string>{"начало", "ВСТАВКА", "конец"}));
    // The selection is after the inserted content.
    state->SetText("!");
    // The "!" goes in front of "конец", so after InsertFile the selection stands at the start of
    // the paragraph split off behind the inserted one.
    EXPECT_EQ(AllText(state->Document().Body().select_node("w:p[3]").node()), "!конец");
}

} // namespace
} // namespace pelmatic::ooxml::doc::test
