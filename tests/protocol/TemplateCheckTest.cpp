// The template check: the shipped set, restyled sets saved by LibreOffice, and the broken templates a
// lab produces, through the check itself, `pelmatic-cli templates check` and `pelmatic-cli protocol`.

#include "cli/CliHost.h"
#include "cli/Command.h"
#include "jobs/ProtocolJob.h"
#include "office/OfficeServers.h"
#include "ooxml/FolderOutput.h"
#include "ooxml/package/Package.h"
#include "ooxml/Session.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolText.h"
#include "templatecheck/TemplateCheck.h"
#include "support/CliRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace pelmatic::templatecheck {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using Result = testsupport::CliRun;

// Runs the template check against good and broken sets and holds three things to agree:
// CheckTemplates itself, the command that prints its problems, and the protocol command that must
// refuse to write a document. The fixture gives each test a folder of its own, and tests damage
// copies of the shipped set in it through helpers that open the package, edit one part as text or
// as a tree, and save it back. One test calls the job directly to see its own stop, and others
// build a protocol from a changed layout or pass the set through LibreOffice. This function runs a
// command line and returns its exit code and output.
Result Cli(const std::vector<std::string>& args) { return testsupport::RunCommand(args); }

class TemplateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's folders.
        dir = fs::temp_directory_path() /
              ("pelmatic-template-check-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and its folder could turn up again under
        // the same process id.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// A copy of the shipped templates in `name` under the test's folder.
    fs::path CopyOfShipped(const std::string& name) const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        // The copy is flat, and copy_file fails when the target exists, so a test must give each
        // copy a name it has not used yet.
        for (const auto& entry : fs::directory_iterator(PELMATIC_TEST_TEMPLATES))
            fs::copy_file(entry.path(), folder / entry.path().filename());
        return folder;
    }

    /// Rewrites part `part` of template `file` through `edit`.
    static void EditPart(const fs::path& file, const std::string& part, const std::function<void(std::string&)>& edit)
    {
        // The package is saved over the file it was opened from, so edits to one template add up
        // over several calls.
        auto package = ooxml::Package::Open(file);
        std::string xml = package.Read(part);
        edit(xml);
        package.Write(part, xml);
        package.Save(file);
    }

    // Like EditPart, but the edit gets a parsed tree, for changes to rows, cells or sections that
    // a text replacement could not make reliably.
    static void EditXml(const fs::path& file, const std::string& part,
                        const std::function<void(pugi::xml_document&)>& edit)
    {
        EditPart(file, part, [&](std::string& xml) {
            pugi::xml_document doc;
            // Text nodes holding only whitespace are kept here, and format_raw below adds no
            // indentation, so the part changes only where the edit changes it. A failed assertion
            // leaves just this lambda: the part is then written back as it was and the test goes
            // on, marked as failed.
            ASSERT_TRUE(doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
            edit(doc);
            std::ostringstream out;
            doc.save(out, "", pugi::format_raw);
            xml = out.str();
        });
    }

    static void Replace(std::string& xml, const std::string& from, const std::string& to)
    {
        // Only the first occurrence is replaced. A missing text fails the test, since a case that
        // damaged nothing would otherwise blame the check.
        const auto at = xml.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        xml.replace(at, from.size(), to);
    }

    /// Adds a relationship with TargetMode="External" to relationships part `rels` of template `file`
    /// (made when the template has none).
    static void AddExternal(const fs::path& file, const std::string& rels, const std::string& type,
                            const std::string& target)
    {
        auto package = ooxml::Package::Open(file);
        std::string xml = package.Has(rels) ? package.Read(rels)
                                            : R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>)";
        // The entry goes in front of the last closing tag, so an existing part must have one: with
        // a self-closed root, rfind finds nothing and insert throws. The type is the last word of
        // the relationship URI. The target goes in as it stands and must already be valid inside
        // an XML attribute. The Id is fixed, so one part takes one such entry.
        xml.insert(xml.rfind("</Relationships>"),
                   R"(<Relationship Id="rIdOut" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
                       type + "\" Target=\"" + target + "\" TargetMode=\"External\"/>");
        package.Write(rels, xml);
        package.Save(file);
    }

    /// Puts `runs` in a paragraph of their own at the start of part `part`'s first w:body or w:hdr/w:ftr.
    static void AddParagraph(const fs::path& file, const std::string& part, const std::string& runs)
    {
        EditPart(file, part, [&](std::string& xml) {
            // The end of the first w: tag after the XML declaration, which is the root's opening
            // tag. Headers and footers have no w:body, so their paragraph goes directly after it;
            // in the main text it goes after the 8 characters of <w:body>.
            const std::size_t root = xml.find('>', xml.find("<w:", xml.find("?>") + 2));
            const std::size_t at = xml.find("<w:body>") != std::string::npos ? xml.find("<w:body>") + 8 : root + 1;
            xml.insert(at, "<w:p>" + runs + "</w:p>");
        });
    }

    /// The table of the template holding `text`.
    static pugi::xml_node TableWith(pugi::xml_document& doc, const char* text)
    {
        // The text is quoted with apostrophes inside the XPath, so it must not contain one, and it
        // must lie within a single w:t.
        const auto hit = doc.select_node((std::string("//w:t[contains(., '") + text + "')]").c_str());
        pugi::xml_node node = hit.node();
        // Climbs to the nearest enclosing table. Text outside a table, or not found at all, ends
        // in an empty node.
        while (node && std::string_view(node.name()) != "w:tbl")
            node = node.parent();
        return node;
    }

    // Root of everything a test writes: copies of the set, input files, documents and the
    // LibreOffice profile. Made afresh in SetUp and removed in TearDown.
    fs::path dir;
};

TEST_F(TemplateCheckTest, ShippedTemplatesAreFit)
{
    EXPECT_TRUE(CheckTemplates(PELMATIC_TEST_TEMPLATES).empty())
        << DescribeTemplateProblems(CheckTemplates(PELMATIC_TEST_TEMPLATES));
    // The command reports success on stdout with exactly one line and a zero exit code.
    const Result r = Cli({"templates", "check", "--templates", PELMATIC_TEST_TEMPLATES});
    EXPECT_EQ(r.code, cli::ExitSuccess) << r.err;
    EXPECT_EQ(r.out, "шаблоны в порядке\n");

    // A placeholder an editor split across runs is still the placeholder.
    const fs::path split = CopyOfShipped("split");
    // Closes the run in the middle of the name and opens a bold one, leaving "{{:OMRA_" and
    // "GRAPH}}" in two separate w:t elements. The check must join the text of runs before it looks
    // for placeholders.
    EditPart(split / "current.doc", "word/document.xml", [](std::string& xml) {
        Replace(xml, "{{:OMRA_GRAPH}}", "{{:OMRA_</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>GRAPH}}");
    });
    EXPECT_TRUE(CheckTemplates(split).empty()) << DescribeTemplateProblems(CheckTemplates(split));

    // A hyperlink, a field that computes and one that opens a link only when clicked reach nowhere on their own.
    const fs::path linked = CopyOfShipped("hyperlinks");
    AddExternal(linked / "report.doc", "word/_rels/document.xml.rels", "hyperlink", "https://example.org/lab");
    AddParagraph(linked / "report.doc", "word/document.xml",
                 R"(<w:fldSimple w:instr=" HYPERLINK &quot;https://example.org/&quot; "><w:r><w:t>сайт</w:t></w:r></w:fldSimple>)"
                 R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> DATE \@ "dd.MM.yyyy" </w:instrText></w:r>)"
                 R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)");
    EXPECT_TRUE(CheckTemplates(linked).empty()) << DescribeTemplateProblems(CheckTemplates(linked));
}

// Each case damages one file of a fresh copy, then takes the same folder through the check, the
// check command and the protocol command. The first text in a case's list must also appear in the
// output of both commands, so the most telling one belongs there.
TEST_F(TemplateCheckTest, BrokenTemplatesAreNamedWithWhatIsWrongAndNoProtocolIsWritten)
{
    // One kind of damage: the template it touches, the edit, and fragments that must all occur
    // among the reported problems. Other problems may be reported too, provided they concern the
    // same file.
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const fs::path&)> breakIt;
        std::vector<std::string> problems; // texts the problems of `file` hold
    };
    // A document type declaration in any part, whether the job rewrites the part or copies it as it is.
    const auto withDoctype = [](const char* part) {
        // Returns the edit as a function of the file, so a row of the table names only the part.
        // The DOCTYPE goes directly after the XML declaration, where XML allows it.
        return [part](const fs::path& f) {
            EditPart(f, part, [](std::string& x) { Replace(x, "?>", "?><!DOCTYPE x [<!ENTITY e \"e\">]>"); });
        };
    };
    const Case cases[] = {
        {"misspelt table placeholder", "current.doc",
         [](const fs::path& f) {
             // One misspelling gives two problems: the unknown name, with the nearest real one
             // suggested, and the real placeholder now missing from its table.
             EditPart(f, "word/document.xml", [](std::string& x) {
                 Replace(x, "{{:OMRA_CURRENT_TABLE}}", "{{:OMRA_CURRENT_TABL}}");
             });
         },
         {"неизвестный или искажённый заполнитель «{{:OMRA_CURRENT_TABL}}» в основном тексте (должно быть "
          "«{{:OMRA_CURRENT_TABLE}}»?)",
          "нет заполнителя «{{:OMRA_CURRENT_TABLE}}» в таблице"}},
        {"chart placeholder deleted", "current.doc",
         [](const fs::path& f) {
             EditPart(f, "word/document.xml", [](std::string& x) { Replace(x, "{{:OMRA_GRAPH}}", ""); });
         },
         {"нет заполнителя «{{:OMRA_GRAPH}}» в основном тексте"}},
        {"a column added to the voltage table", "voltage.doc",
         [](const fs::path& f) {
             EditXml(f, "word/document.xml", [](pugi::xml_document& d) {
                 // Every row of the table gets a copy of its last cell, so the rows stay even and
                 // it is the count that is wrong: 5 cells where 4 are needed.
                 for (const auto& row : TableWith(d, "{{:OMRA_Dmax}}").select_nodes("w:tr"))
                 {
                     const auto cells = row.node().select_nodes("w:tc");
                     row.node().append_copy(cells[cells.size() - 1].node());
                 }
             });
         },
         {"5 ячеек, нужно 4"}},
        {"the harmonics table one row short", "current.doc",
         [](const fs::path& f) {
             EditXml(f, "word/document.xml", [](pugi::xml_document& d) {
                 auto table = TableWith(d, "{{:OMRA_CURRENT_TABLE}}");
                 // With the last row gone, 39 rows remain from the placeholder's row on, one fewer
                 // than harmonics 1 to 40 need.
                 table.remove_child(table.select_nodes("w:tr")[table.select_nodes("w:tr").size() - 1].node());
             });
         },
         {"от его строки 39 строк, нужно 40 (строки гармоник 1–40): заполнение вышло бы за конец таблицы"}},
        {"the table placeholder outside the table", "voltage.doc",
         [](const fs::path& f) {
             EditPart(f, "word/document.xml", [](std::string& x) {
                 // Taken out of the cell before it is put beside the chart placeholder. Replace
                 // works on the first match, so in the other order it might remove the new copy
                 // and leave the one in the table.
                 Replace(x, "{{:OMRA_Dmax}}", "");
                 Replace(x, "{{:OMRA_GRAPH}}", "{{:OMRA_GRAPH}} {{:OMRA_Dmax}}");
             });
         },
         {"«{{:OMRA_Dmax}}» должен стоять в ячейке таблицы"}},
        {"saved as Word 97", "report.doc",
         [](const fs::path& f) {
             // The file is overwritten with eight leading bytes and 504 zeros, 512 in all, with no
             // document behind them. The shipped templates carry the .doc extension too, so the
             // format has to be told from the content.
             std::ofstream(f, std::ios::binary | std::ios::trunc) << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)
                                                                  << std::string(504, '\0');
         },
         {"документ Word 97–2003 (.doc); сохраните шаблон в формате Word 2007–365 (.docx) под тем же именем"}},
        {"saved as ODT", "voltage.doc",
         [](const fs::path& f) {
             // A package built from nothing, with a mimetype entry and a bare content.xml. It is a
             // ZIP like a .docx, so opening as an archive is not enough to pass.
             ooxml::Package odt;
             odt.Write("mimetype", "application/vnd.oasis.opendocument.text");
             odt.Write("content.xml", "<office:document-content/>");
             odt.Save(f);
         },
         {"документ OpenDocument (.odt); сохраните шаблон в формате Word 2007–365 (.docx) под тем же именем"}},
        {"header placeholder moved into the main text", "report.doc",
         [](const fs::path& f) {
             // The placeholder is still in the template but in the wrong place, which counts
             // twice: as misplaced in the main text and as missing from the header.
             EditPart(f, "word/header1.xml", [](std::string& x) { Replace(x, "{{:OMRA_REP_No}}", ""); });
             EditPart(f, "word/document.xml",
                      [](std::string& x) { Replace(x, "{{:OMRA_No}}", "{{:OMRA_No}} {{:OMRA_REP_No}}"); });
         },
         {"«{{:OMRA_REP_No}}» стоит в основном тексте; программа заполняет его в верхнем колонтитуле",
          "нет заполнителя «{{:OMRA_REP_No}}» в верхнем колонтитуле"}},
        {"a chart workbook without its chart", "graph.tpl",
         [](const fs::path& f) {
             EditXml(f, "xl/worksheets/sheet1.xml", [](pugi::xml_document& d) {
                 // Only the sheet's drawing element goes; the other parts of the workbook stay in
                 // the package. The first sheet itself must lead to a chart.
                 d.document_element().remove_child(d.document_element().child("drawing"));
             });
         },
         {"на первом листе нет диаграммы"}},
        {"a template missing", "hist.tpl", [](const fs::path& f) { fs::remove(f); }, {"шаблона нет"}},
        {"DOCTYPE in the report's footer", "report.doc", withDoctype("word/footer1.xml"),
         {"часть word/footer1.xml: XML с объявлением DOCTYPE не принимается"}},
        {"DOCTYPE in the report's numbering", "report.doc", withDoctype("word/numbering.xml"),
         {"часть word/numbering.xml: XML с объявлением DOCTYPE не принимается"}},
        {"DOCTYPE in a section's relationships", "voltage.doc", withDoctype("word/_rels/document.xml.rels"),
         {"часть word/_rels/document.xml.rels: XML с объявлением DOCTYPE не принимается"}},
        {"DOCTYPE in a section's text", "current.doc", withDoctype("word/document.xml"),
         {"часть word/document.xml: XML с объявлением DOCTYPE не принимается"}},
        {"DOCTYPE in a chart workbook's styles", "hist.tpl", withDoctype("xl/styles.xml"),
         {"часть xl/styles.xml: XML с объявлением DOCTYPE не принимается"}},
        {"a section's text cut short", "voltage.doc",
         [](const fs::path& f) {
             // Keeps the text up to and including <w:body>, so neither the body nor the root is
             // ever closed.
             EditPart(f, "word/document.xml", [](std::string& x) { x = x.substr(0, x.find("<w:body>") + 8); });
         },
         {"часть word/document.xml: неверный XML: закрывающий тег не совпадает с открывающим (или текст оборван)"}},
        // What the program opening a protocol would load or fetch from elsewhere.
        {"a letterhead image linked to a local file", "report.doc",
         [](const fs::path& f) { AddExternal(f, "word/_rels/document.xml.rels", "image", "file:///etc/passwd"); },
         {"часть word/document.xml: рисунок, связанный с файлом «file:///etc/passwd» загружается извне"}},
        {"an image fetched over http in a header", "report.doc",
         [](const fs::path& f) { AddExternal(f, "word/_rels/header1.xml.rels", "image", "http://127.0.0.1:8080/x.png"); },
         {"часть word/header1.xml: рисунок, связанный с файлом «http://127.0.0.1:8080/x.png»"}},
        {"an object linked on a network share", "voltage.doc",
         [](const fs::path& f) { AddExternal(f, "word/_rels/document.xml.rels", "oleObject", "\\\\host\\share\\x.xlsx"); },
         {"связанный объект «\\\\host\\share\\x.xlsx»"}},
        {"an attached template", "report.doc",
         [](const fs::path& f) {
             // The relationship belongs to the settings part, not the main text. The problem names
             // the part that owns the relationships, so the check has to look beyond the
             // document's own.
             AddExternal(f, "word/_rels/settings.xml.rels", "attachedTemplate", "file:///C:/Шаблоны/бланк.dotm");
         },
         {"часть word/settings.xml: присоединённый шаблон «file:///C:/Шаблоны/бланк.dotm»"}},
        {"an altChunk from outside", "current.doc",
         [](const fs::path& f) { AddExternal(f, "word/_rels/document.xml.rels", "aFChunk", "/tmp/x.html"); },
         {"вставка altChunk из внешнего файла «/tmp/x.html»"}},
        {"a sub-document", "voltage.doc",
         [](const fs::path& f) { AddExternal(f, "word/_rels/document.xml.rels", "subDocument", "glava.docx"); },
         {"вложенный документ «glava.docx»"}},
        {"a frame", "current.doc",
         [](const fs::path& f) { AddExternal(f, "word/_rels/document.xml.rels", "frame", "http://example.org/"); },
         {"кадр с внешним документом «http://example.org/»"}},
        {"a chart workbook linked to another workbook", "graph.tpl",
         [](const fs::path& f) {
             // The owner's name follows from the path of the relationships part: without "_rels/"
             // and the final ".rels" it is xl/externalLinks/externalLink1.xml, the name the
             // message gives.
             AddExternal(f, "xl/externalLinks/_rels/externalLink1.xml.rels", "externalLinkPath", "file:///D:/book.xlsx");
         },
         {"часть xl/externalLinks/externalLink1.xml: связь с внешней книгой «file:///D:/book.xlsx»"}},
        {"an INCLUDEPICTURE simple field", "voltage.doc",
         [](const fs::path& f) {
             // A simple field holds its whole instruction in one attribute. The entities are
             // decoded and the outer spaces trimmed before the message quotes it.
             AddParagraph(f, "word/document.xml",
                          R"(<w:fldSimple w:instr=" INCLUDEPICTURE &quot;http://127.0.0.1/p.png&quot; \d "><w:r><w:t>x</w:t></w:r></w:fldSimple>)");
         },
         {"часть word/document.xml: поле INCLUDEPICTURE «INCLUDEPICTURE \"http://127.0.0.1/p.png\" \\d» загружает"}},
        {"an INCLUDETEXT complex field split across runs in the footer", "report.doc",
         [](const fs::path& f) {
             // The instruction is cut inside its keyword: " INCLUDE" in one run and "text ..." in
             // the next. The pieces must be joined before the keyword is read, and the keyword
             // recognised whatever its case; the message names INCLUDETEXT but quotes the
             // instruction as it was typed.
             AddParagraph(f, "word/footer1.xml",
                          R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> INCLUDE</w:instrText></w:r>)"
                          R"(<w:r><w:instrText>text "C:\\secret.docx"</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
                          R"(<w:r><w:t>x</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)");
         },
         {"часть word/footer1.xml: поле INCLUDETEXT «INCLUDEtext \"C:\\\\secret.docx\"»"}},
        {"a LINK field inside another field", "current.doc",
         [](const fs::path& f) {
             // The inner field begins before the outer IF has finished its instruction, so the
             // text must be gathered separately for each level of nesting. Added to the outer
             // text, "link" would be taken for part of the IF and missed.
             AddParagraph(f, "word/document.xml",
                          R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>IF 1 = 1 "</w:instrText></w:r>)"
                          R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>link Excel.Sheet.8 "\\\\h\\s\\b.xls" A1</w:instrText></w:r>)"
                          R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:instrText>"</w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)");
         },
         {"поле LINK «link Excel.Sheet.8"}},
    };
    const fs::path harmonics = dir / "гармоники.csv";
    {
        // The block closes the stream, so all 40 lines, 1.5 and then 39 times 0.01, are on disk
        // before a command reads them.
        std::ofstream csv(harmonics);
        csv << "1.5\n";
        for (int h = 2; h <= 40; ++h)
            csv << "0.01\n";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The place of the case in the array numbers its folder, so every case starts from an
        // undamaged copy.
        const fs::path folder = CopyOfShipped(std::string("set ") + std::to_string(&c - cases));
        const fs::path file = folder / c.file;
        c.breakIt(file);
        const std::vector<TemplateProblem> problems = CheckTemplates(folder);
        std::string all;
        for (const auto& p : problems) {
            // The four untouched templates must raise nothing, so damage in one file may not be
            // blamed on another.
            EXPECT_EQ(p.file, file.string()) << p.text;
            all += p.text + "\n";
        }
        for (const auto& expected : c.problems)
            EXPECT_THAT(all, HasSubstr(expected));

        const Result check = Cli({"templates", "check", "--templates", folder.string()});
        EXPECT_EQ(check.code, cli::ExitFailure);
        // Problems go to stderr alone; stdout stays empty for whoever reads it.
        EXPECT_EQ(check.out, "");
        EXPECT_THAT(check.err, HasSubstr(file.string() + ": "));
        EXPECT_THAT(check.err, HasSubstr(c.problems.front()));

        const fs::path docx = dir / "протокол.docx";
        // All cases share this output path. Removing the file first makes the check at the end
        // speak of this case and not of a document an earlier one left.
        fs::remove(docx);
        const Result protocol =
            Cli({"protocol", "--harmonics", harmonics.string(), "--templates", folder.string(), "-o", docx.string()});
        EXPECT_EQ(protocol.code, cli::ExitFailure);
        // The path follows the heading directly, so the broken template has to be the first thing
        // listed.
        EXPECT_THAT(protocol.err, HasSubstr("Шаблоны протокола не годятся, протокол не создан:\n" + file.string()));
        EXPECT_THAT(protocol.err, HasSubstr(c.problems.front()));
        EXPECT_FALSE(fs::exists(docx));
    }
}

// The protocol command refuses such a set before any filling starts, so this test calls
// ProtocolJob directly to reach the guard inside the filling.
TEST_F(TemplateCheckTest, AJobGivenATooShortTableStopsInsteadOfOverwritingACell)
{
    // The job itself, run past the check: the walk that would leave the table ends the job.
    const fs::path folder = CopyOfShipped("short");
    EditXml(folder / "current.doc", "word/document.xml", [](pugi::xml_document& d) {
        auto table = TableWith(d, "{{:OMRA_CURRENT_TABLE}}");
        table.remove_child(table.select_nodes("w:tr")[table.select_nodes("w:tr").size() - 1].node());
    });
    const fs::path harmonics = dir / "h.csv";
    // The stream is a temporary that lives until the end of the statement, so the file is closed
    // before the job opens it. The lambda supplies the 39 lines for harmonics 2 to 40.
    std::ofstream(harmonics) << "1.5\n" << [] {
        std::string rest;
        for (int h = 2; h <= 40; ++h)
            rest += "0.01\n";
        return rest;
    }();
    const fs::path out = dir / "out";
    fs::create_directories(out);
    office::OfficeServers servers;
    // Documents the job saves land in this folder, which is what lets the test see that none was.
    ooxml::RegisterBuiltInServers(servers, std::make_shared<ooxml::FolderOutput>(out));
    jobs::JobRequest selection{jobs::JobKindProtocol, {}, {}};
    selection.Harmonics.Path = harmonics.string();
    selection.HarmonicsSource = jobs::EntrySource::Workbook;
    std::ostringstream err;
    {
        cli::CliHost host(err, false);
        // The status is StatusOk even though the job stopped, so it cannot tell a caller that
        // there is no protocol. The message on the host's stream and the empty folder are the
        // evidence.
        EXPECT_EQ(protocol::ProtocolJob(host, servers, selection, protocol::ProtocolSettings{}, folder), archive::StatusOk);
    }
    EXPECT_THAT(err.str(), HasSubstr(std::string(protocol::TextTableEnded)));
    EXPECT_TRUE(fs::is_empty(out)) << "no document written";
}

TEST_F(TemplateCheckTest, AReportWithACoverSectionGetsItsHeaderFilled)
{
    // A cover page as a section of its own that holds the header; the body's section links to it.
    const fs::path folder = CopyOfShipped("cover");
    EditXml(folder / "report.doc", "word/document.xml", [](pugi::xml_document& d) {
        auto body = d.document_element().child("w:body");
        // A w:sectPr directly under the body describes the last section. Earlier sections keep
        // theirs in the properties of their closing paragraph, which is what the cover paragraph
        // gets below.
        auto last = body.child("w:sectPr");
        auto cover = body.prepend_child("w:p");
        cover.append_child("w:r").append_child("w:t").text().set("Обложка");
        // Prepended although the run is already there, because w:pPr must be the first child of
        // its paragraph.
        auto sectPr = cover.prepend_child("w:pPr").append_child("w:sectPr");
        sectPr.append_copy(last.child("w:headerReference"));
        sectPr.append_copy(last.child("w:pgSz"));
        // Removed only after it has been copied to the cover. A section with no header reference
        // of its own takes the header of the section before it, so the number must still reach the
        // body's pages.
        last.remove_child(last.child("w:headerReference"));
    });
    EXPECT_TRUE(CheckTemplates(folder).empty()) << DescribeTemplateProblems(CheckTemplates(folder));
    const fs::path harmonics = dir / "h.csv";
    {
        std::ofstream csv(harmonics);
        csv << "1.5\n";
        for (int h = 2; h <= 40; ++h)
            csv << "0.01\n";
    }
    const fs::path docx = dir / "протокол.docx";
    const Result r = Cli({"protocol", "--harmonics", harmonics.string(), "--number", "77/2026", "--templates",
                          folder.string(), "-o", docx.string()});
    // Stops here on failure, since there would be no document for the lines below to open.
    ASSERT_EQ(r.code, cli::ExitSuccess) << r.err;
    const auto package = ooxml::Package::Open(docx);
    std::string headers;
    // The name of the header part in the result is not assumed: all header parts are joined, so a
    // placeholder left unfilled in any of them fails the test.
    for (const auto& part : package.PartNames())
        if (part.starts_with("word/header"))
            headers += package.Read(part);
    EXPECT_THAT(headers, HasSubstr("77/2026"));
    EXPECT_THAT(headers, ::testing::Not(HasSubstr("{{:OMRA_")));
}

TEST_F(TemplateCheckTest, TemplatesRestyledAndSavedByLibreOfficeAreFit)
{
    // The shell looks for soffice on the PATH. A machine without it skips the test instead of
    // failing.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    // The converted files gather here under their template names, because the check looks for the
    // set by those names.
    const fs::path resaved = dir / "resaved";
    fs::create_directories(resaved);
    // Each row gives the template, the export filter and the extension that goes with it: Word for
    // the three documents, Excel for the two chart workbooks.
    for (const auto& [name, filter, extension] :
         {std::tuple{"report.doc", "docx:MS Word 2007 XML", ".docx"}, {"voltage.doc", "docx:MS Word 2007 XML", ".docx"},
          {"current.doc", "docx:MS Word 2007 XML", ".docx"}, {"graph.tpl", "xlsx:Calc MS Excel 2007 XML", ".xlsx"},
          {"hist.tpl", "xlsx:Calc MS Excel 2007 XML", ".xlsx"}}) {
        // LibreOffice goes by the extension: it gets a copy under the extension of the format.
        const fs::path work = dir / (std::string(name) + ".in");
        fs::create_directories(work);
        const fs::path copy = work / (fs::path(name).stem().string() + extension);
        fs::copy_file(fs::path(PELMATIC_TEST_TEMPLATES) / name, copy);
        const fs::path out = dir / (std::string(name) + ".out");
        // A profile inside the test's folder keeps the run away from the user's own settings and
        // from a LibreOffice already open. The paths are quoted for the shell, except the one in
        // the profile URL.
        const std::string command = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                                    " --headless --norestore --convert-to '" + filter + "' --outdir '" + out.string() +
                                    "' '" + copy.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << name;
        // The output keeps the stem of its input, so report.docx comes back and is stored as
        // report.doc.
        fs::copy_file(out / copy.filename(), resaved / name);
    }
    const std::vector<TemplateProblem> problems = CheckTemplates(resaved);
    EXPECT_TRUE(problems.empty()) << DescribeTemplateProblems(problems);
}

} // namespace
} // namespace pelmatic::templatecheck
