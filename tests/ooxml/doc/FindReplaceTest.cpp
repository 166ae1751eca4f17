// Find and replace on stories: placeholders split by editors, Word's case and whole-word rules,
// wrapping, the header story, replace-all against select, literal and safe replacement texts.
#include "DocFixtures.h"

#include "ooxml/doc/StoryText.h"
#include "ooxml/doc/Xml.h"

#include <gtest/gtest.h>

namespace pelmatic::ooxml::doc::test {
namespace {

// Request shared by the tests here: exact case, whole word, wrapping on, and replace 2, which
// rewrites every hit in the current story in one call. Tests that need other flags start from this
// request and overwrite single fields.
FindRequest ReplaceAll(const std::string& text, const std::string& with)
{
    FindRequest r;
    r.text = text;
    r.matchCase = true;
    r.wholeWord = true;
    r.wrap = 1;
    r.replace = 2;
    r.replaceWith = with;
    return r;
}

// Same search with replace 0: Find only moves the selection to the hit and leaves the text alone.
// The empty replacement is not used then; a test that wants to write calls SetText on the
// selection afterwards.
FindRequest Select(const std::string& text)
{
    auto r = ReplaceAll(text, "");
    r.replace = 0;
    return r;
}

std::string Paragraph(const std::string& runs)
{
    return "<w:p>" + runs + "</w:p>";
}

// The text goes into the markup as it is, so a caller must pass characters such as & or < already
// escaped. xml:space="preserve" keeps blanks at the ends of a run, as in "Заводской № ", which the
// exact comparisons of whole sentences depend on.
std::string TextRun(const std::string& text, const std::string& props = "")
{
    return "<w:r>" + (props.empty() ? "" : "<w:rPr>" + props + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}

// The name becomes the suffix of the generated test, so it has to be unique and made of letters
// and digits only. The body is complete paragraph markup.
struct SplitCase {
    const char* name;
    std::string body;
};

class SplitPlaceholder : public ::testing::TestWithParam<SplitCase> {};

// All bodies show the same sentence, "Заводской № {{:OMRA_No}}.", and differ only in how the
// markup cuts it up. One expected result therefore serves every case, and a new split needs no
// more than another SplitCase.
TEST_P(SplitPlaceholder, IsFoundAndReplacedAsOneText)
{
    auto state = OpenState({.body = GetParam().body});
    EXPECT_TRUE(state->Find(ReplaceAll("{{:OMRA_No}}", "12345")));
    const auto text = AllText(state->Document().Body());
    EXPECT_EQ(text, "Заводской № 12345.");
    // The text comparison alone could miss a piece of the placeholder left somewhere in the
    // markup, so the raw XML is searched as well.
    EXPECT_EQ(MainXml(state->Document()).find("OMRA"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EditorSplits, SplitPlaceholder,
    ::testing::Values(
        SplitCase{"OneRun", Paragraph(TextRun("Заводской № {{:OMRA_No}}."))},
        SplitCase{"RunsWithOwnFormatting",
                  Paragraph(TextRun("Заводской № {{:", "<w:b/>") + TextRun("OMRA_", "<w:i/>") + TextRun("No}}.", "<w:b/>"))},
        SplitCase{"ProofingAndBookmarkBetweenRuns",
                  Paragraph(TextRun("Заводской № {{") + "<w:proofErr w:type=\"spellStart\"/>" + TextRun(":OMRA") +
                       "<w:bookmarkStart w:id=\"0\" w:name=\"x\"/>" + TextRun("_No") + "<w:bookmarkEnd w:id=\"0\"/>" +
                       "<w:proofErr w:type=\"spellEnd\"/>" + TextRun("}}."))},
        SplitCase{"SeveralTextsInOneRun",
                  Paragraph("<w:r><w:t>Заводской № {{:OM</w:t><w:t>RA_No}}</w:t><w:t>.</w:t></w:r>")},
        SplitCase{"InsideHyperlinkAndSmartTag",
                  Paragraph(TextRun("Заводской № ") + "<w:hyperlink r:id=\"rIdX\">" + TextRun("{{:OMRA") + "</w:hyperlink>" +
                       "<w:smartTag w:element=\"x\">" + TextRun("_No}}") + "</w:smartTag>" + TextRun("."))},
        SplitCase{"TrackedInsertionCounts", Paragraph(TextRun("Заводской № ") + "<w:ins w:id=\"1\" w:author=\"a\">" +
                                                 TextRun("{{:OMRA_No}}") + "</w:ins>" + TextRun("."))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindRules, CaseAndWholeWordFollowWord)
{
    // One search per row for the same placeholder, {{:OMRA_No}}; the row varies the document text
    // and the two flags.
    struct Row {
        std::string text;
        bool matchCase;
        bool wholeWord;
        bool found;
    } rows[] = {
        {"x{{:OMRA_No}}y", true, true, true},  // punctuation edges: a whole word wherever it stands
        {"{{:omra_no}}", true, true, false},   // case must agree
        {"{{:omra_no}}", false, true, true},   // ... unless case is free
        {"{{:OMRA_NoX}}", true, true, false},  // a different placeholder
    };
    for (const auto& row : rows) {
        // A new document per row: a hit moves the selection, and the next search would start from
        // there.
        auto state = OpenState({.body = Paragraph(TextRun(row.text))});
        auto request = Select("{{:OMRA_No}}");
        request.matchCase = row.matchCase;
        request.wholeWord = row.wholeWord;
        EXPECT_EQ(state->Find(request), row.found) << row.text;
    }
    // Whole-word matters for a word-edged text: "No" inside "None" is no hit.
    auto state = OpenState({.body = Paragraph(TextRun("None No"))});
    // In "None No" the letters at 0 are followed by "n", so they do not end at a word edge. The
    // hit is the word at 5.
    auto request = Select("No");
    EXPECT_TRUE(state->Find(request));
    EXPECT_EQ(state->SelectedText(), U"No");
    // Collapse(true) leaves the caret behind the hit. Nothing follows it, so the next search can
    // succeed only by wrapping, and it must pass over "None" once more.
    state->Collapse(true);
    EXPECT_TRUE(state->Find(request)); // wraps back to the only whole-word hit
    EXPECT_EQ(state->SelectedText(), U"No");
}

TEST(FindRules, SelectSearchesForwardAndWrapsToTheStart)
{
    auto state = OpenState({.body = Paragraph(TextRun("{{:OMRA_A}} один")) + Paragraph(TextRun("два {{:OMRA_A}} три"))});
    ASSERT_TRUE(state->Find(Select("{{:OMRA_A}}")));
    // The first hit is selected; writing replaces only it.
    state->SetText("первый");
    // AllText joins the paragraphs without a separator, hence "одиндва" where the first paragraph
    // ends and the second begins.
    EXPECT_EQ(AllText(state->Document().Body()), "первый одиндва {{:OMRA_A}} три");
    // From behind the first paragraph the search finds the second hit.
    ASSERT_TRUE(state->Find(Select("{{:OMRA_A}}")));
    // Had the search started again at the top, the result would be the same here, since the first
    // placeholder is gone; the stepping between hits that still exist is checked further down with
    // "[x]".
    state->SetText("второй");
    EXPECT_EQ(AllText(state->Document().Body()), "первый одиндва второй три");
    // Nothing left: the selection stays and the call says so.
    EXPECT_FALSE(state->Find(Select("{{:OMRA_A}}")));

    // Searching again from a hit steps to the next one, then wraps to the first.
    auto steps = OpenState({.body = Paragraph(TextRun("[x] a [x] b [x]"))});
    // The hits in "[x] a [x] b [x]" begin at 0, 6 and 12. No edit takes place between the
    // searches, so each one has to leave the selected hit behind instead of finding it again; the
    // fourth runs out of text and wraps to 0.
    std::vector<std::size_t> starts;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(steps->Find(Select("[x]")));
        starts.push_back(steps->SelectionRange().first);
    }
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 6, 12, 0}));

    // Without wrapping, a hit before the selection is not found.
    auto other = OpenState({.body = Paragraph(TextRun("{{:OMRA_A}} x"))});
    // Selecting the whole story and collapsing to its end puts the caret behind the only hit.
    other->WholeStory();
    other->Collapse(true);
    auto noWrap = Select("{{:OMRA_A}}");
    noWrap.wrap = 0;
    EXPECT_FALSE(other->Find(noWrap));
    // The failed search did not move the caret, so the same request with wrapping on reaches the
    // hit from the same place.
    noWrap.wrap = 1;
    EXPECT_TRUE(other->Find(noWrap));
}

TEST(FindRules, ReplaceAllActsOnTheCurrentStoryOnly)
{
    auto state = OpenState({.body = Paragraph(TextRun("{{:OMRA_REP_No}} и {{:OMRA_REP_No}}")),
                            .header = Paragraph(TextRun("Протокол № {{:OMRA_REP_No}}"))});
    // View 1 is the header and view 0 the main text. Both hold the placeholder, which shows that a
    // replace-all stays within the story in view.
    state->SeekView(1);
    EXPECT_TRUE(state->Find(ReplaceAll("{{:OMRA_REP_No}}", "7/2026")));
    auto& doc = state->Document();
    EXPECT_EQ(AllText(doc.Xml("word/header1.xml").document_element()), "Протокол № 7/2026");
    EXPECT_EQ(AllText(doc.Body()), "{{:OMRA_REP_No}} и {{:OMRA_REP_No}}");
    state->SeekView(0);
    // An empty replacement deletes both hits and leaves the blanks around "и" untouched.
    EXPECT_TRUE(state->Find(ReplaceAll("{{:OMRA_REP_No}}", "")));
    EXPECT_EQ(AllText(doc.Body()), " и ");
    // Find reports whether it hit anything, so a second replace-all over the same story returns
    // false.
    EXPECT_FALSE(state->Find(ReplaceAll("{{:OMRA_REP_No}}", "x")));
}

TEST(FindRules, HeaderOfSeveralSectionsIsTheOneThePagesShow)
{
    // A w:sectPr inside a paragraph's properties ends a section at that paragraph. The cover is
    // thus the first section and owns the header reference; the text after it belongs to the
    // section described by the last w:sectPr of the body.
    const std::string cover = "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>"
                              "</w:sectPr></w:pPr><w:r><w:t>Обложка</w:t></w:r></w:p>";
    // A cover page as its own section; the later section's header linked to it ("same as previous").
    auto linked = OpenState({.body = cover + Paragraph(TextRun("текст")) + "<w:sectPr/>",
                             .header = Paragraph(TextRun("№ {{:OMRA_REP_No}}"))});
    // The last section has no reference and shows the header of the cover section, so the edit
    // must land in header1.xml.
    linked->SeekView(1);
    EXPECT_TRUE(linked->Find(ReplaceAll("{{:OMRA_REP_No}}", "7")));
    auto& doc = linked->Document();
    EXPECT_EQ(AllText(doc.Xml("word/header1.xml").document_element()), "№ 7");
    // Two sections show the part, yet it is listed once.
    EXPECT_EQ(doc.ShownHeaders(false), (std::vector<std::string>{"word/header1.xml"}));
    // A reference added here would give the last section a header of its own and cut the link to
    // the previous one.
    EXPECT_TRUE(doc.Body().child("w:sectPr").children("w:headerReference").empty()) << "no header made";

    // Every section with a header of its own gets it filled.
    const std::string second = std::string("<w:hdr ") + Namespaces + "><w:p><w:r><w:t>Стр. {{:OMRA_REP_No}}</w:t></w:r></w:p></w:hdr>";
    // A second header needs four things that agree: the reference in the section, the relationship
    // with the same id, the part itself and its content type override.
    auto own = OpenState(
        {.body = cover + Paragraph(TextRun("текст")) +
                 "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdSecond\"/></w:sectPr>",
         .header = Paragraph(TextRun("№ {{:OMRA_REP_No}}")),
         .bodyRels = "<Relationship Id=\"rIdSecond\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/header\" Target=\"header2.xml\"/>",
         .extraParts = {{"word/header2.xml", second}},
         .extraTypes = "<Override PartName=\"/word/header2.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"});
    // One change of view and one Find cover both header parts; the caller does not go through the
    // sections.
    own->SeekView(1);
    EXPECT_TRUE(own->Find(ReplaceAll("{{:OMRA_REP_No}}", "7")));
    EXPECT_EQ(AllText(own->Document().Xml("word/header1.xml").document_element()), "№ 7");
    EXPECT_EQ(AllText(own->Document().Xml("word/header2.xml").document_element()), "Стр. 7");
}

TEST(FindRules, HeaderIsCreatedWhenTheSectionHasNone)
{
    // A header without any paragraph still takes text.
    auto bare = OpenState({.body = Paragraph(TextRun("x")), .header = " "});
    bare->SeekView(1);
    bare->SetText("Шапка");
    EXPECT_EQ(AllText(bare->Document().Xml("word/header1.xml").document_element()), "Шапка");

    // A reference to a header missing from the package is replaced, not doubled.
    auto dangling = OpenState({.body = Paragraph(TextRun("x")) +
                                       "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdGone\"/></w:sectPr>"});
    dangling->SeekView(1);
    dangling->SetText("Новая шапка");
    // The name of the new part is not fixed, so the check follows the path a reader takes:
    // reference, relationship id, target resolved against word/document.xml, part. Exactly one
    // reference may remain, otherwise the dead rIdGone would still be there.
    auto refs = dangling->Document().Body().select_nodes("w:sectPr/w:headerReference");
    ASSERT_EQ(refs.size(), 1u);
    const auto* rel = dangling->Document().Rels("word/document.xml").Find(refs[0].node().attribute("r:id").value());
    ASSERT_TRUE(rel);
    EXPECT_EQ(AllText(dangling->Document().Xml(Relationships::Resolve("word/document.xml", rel->target)).document_element()),
              "Новая шапка");

    // No header part and no reference to begin with: writing in the header view has to create the
    // part and make the section show it.
    auto state = OpenState({.body = Paragraph(TextRun("текст"))});
    state->SeekView(1);
    state->SetText("Колонтитул");
    auto& doc = state->Document();
    const auto header = doc.ShownHeaders(false).at(0);
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(AllText(doc.Xml(header).document_element()), "Колонтитул");
    // The part also has to be registered under the header content type, because readers of the
    // package identify a part by its type and not by its name.
    EXPECT_EQ(doc.Types().TypeOf(header), "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
    state->SeekView(0);
    EXPECT_EQ(AllText(doc.Body()), "текст");
}

TEST(ReplacementText, IsLiteralEscapedAndNeverBreaksTheMarkup)
{
    // In the third row CR LF counts as one break, so CR LF, LF and CR give 3. The row with control
    // characters has length 8 for 7 written characters, so the closing NUL is part of the input
    // and must be dropped too; its literal is cut before "b" because "\x0Cb" would be read as one
    // escape. In the last row each bad byte becomes one U+FFFD.
    struct Row {
        std::string with;
        std::string expectedText; // concatenated w:t
        int tabs;
        int breaks;
    } rows[] = {
        {"A & B <c> \"d\" ^p ^t", "A & B <c> \"d\" ^p ^t", 0, 0}, // no special codes
        {"один\tдва", "одиндва", 1, 0},
        {"строка 1\r\nстрока 2\nстрока 3\rконец", "строка 1строка 2строка 3конец", 0, 3},
        {std::string("a\x01\x02\x1F\x0B\x0C" "b", 8), "ab", 0, 0}, // control characters are dropped
        {"\xFF\xFE ok", "\xEF\xBF\xBD\xEF\xBF\xBD ok", 0, 0},            // malformed UTF-8
    };
    for (const auto& row : rows) {
        // The run is bold so that the formatting can be followed into whatever runs the
        // replacement produces; the brackets show that the neighbouring text survives.
        auto state = OpenState({.body = Paragraph(TextRun("[{{:OMRA_X}}]", "<w:b/>"))});
        ASSERT_TRUE(state->Find(ReplaceAll("{{:OMRA_X}}", row.with)));
        auto& doc = state->Document();
        EXPECT_EQ(AllText(doc.Body()), "[" + row.expectedText + "]") << row.with;
        // Tabs and line breaks have to become elements of their own; they do not appear in the
        // text compared above.
        EXPECT_EQ(doc.Body().select_nodes(".//w:tab").size(), static_cast<std::size_t>(row.tabs));
        EXPECT_EQ(doc.Body().select_nodes(".//w:br").size(), static_cast<std::size_t>(row.breaks));
        // The written package parses again and keeps the run's formatting.
        auto reread = WordDocument::FromPackage(Package::FromBytes(doc.SaveToBytes()), "reread");
        EXPECT_EQ(AllText(reread->Body()), "[" + row.expectedText + "]");
        // A tab or break may divide the text into several w:t elements. Each of them must still
        // sit in a run that carries the bold property.
        for (auto t : reread->Body().select_nodes(".//w:t"))
            EXPECT_TRUE(t.node().parent().child("w:rPr").child("w:b")) << row.with;
    }
}

} // namespace
} // namespace pelmatic::ooxml::doc::test
