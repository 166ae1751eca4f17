/*
 * Checks how workbook files turn into cells: small packages are built as strings in memory, saved
 * in a temporary folder and read back. Xlsx wraps one sheet's XML in a fixed set of parts, so the
 * style and string indexes in a test's cells refer to StylesXml and StringsXml. Readable input is
 * compared cell by cell, while malformed or oversized input has to end in a PackageError that
 * names the file. One test goes through the server's application, workbook and range objects
 * instead of the reader's own types. CSV text goes straight to ReadCsv, except where the file's
 * name matters.
 */
#include "SheetTestSupport.h"
#include "platform/Paths.h"

#include "ooxml/package/Package.h"
#include "ooxml/sheet/WorkbookFile.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <chrono>

namespace pelmatic::ooxml::testing {
namespace {

// Only the defaults for rels and xml are declared, with no entry for the workbook part, so the
// reader has to reach the workbook through its relationship and not through a content type.
const char* TypesXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)";
const char* RootRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// The sheet and string targets are relative to xl/, the styles target is absolute from the package
// root; both forms must lead to the parts Xlsx writes. rId1 is the id BookXml gives its sheet.
const char* BookRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="/xl/styles.xml"/></Relationships>)";

// The elements carry the x: prefix while the other parts use a default namespace, so matching
// literal tag names would find no sheet here. The date1904 attribute lands inside the workbookPr
// tag, which the first literal leaves open.
std::string BookXml(bool date1904 = false)
{
    return std::string(R"(<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:workbookPr)") +
           (date1904 ? R"( date1904="1")" : "") + R"(/><x:sheets><x:sheet name="Данные" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>)";
}

// A cell's s attribute is a zero-based position in cellXfs, not a format id: s=1 is built-in
// format 14, s=2 the custom day.month.year format, s=3 format 165. In that last one the letter d
// stands only in quoted text and in [Red], so a plain search for d would take it for a date.
const char* StylesXml = R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="2"><numFmt numFmtId="164" formatCode="dd\.mm\.yyyy"/><numFmt numFmtId="165" formatCode="&quot;d&quot;0.00;[Red]\-0.00"/></numFmts><cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";
// Index 0 is plain text; index 1 is two rich-text runs that join into one string, with the
// phonetic rPh text left out; index 2 holds the escape _x0009_, which must come back as a tab.
const char* StringsXml = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Напряжение</t></si><si><r><t>Ток </t></r><r><rPr><b/></rPr><t>гармоники</t></r><rPh><t>ignored</t></rPh></si><si><t>a_x0009_b</t></si></sst>)";

// Returns a complete package whose only sheet is sheetXml taken as it stands, so a test can pass
// broken XML. The part names must agree with the targets in RootRels and BookRels.
std::string Xlsx(const std::string& sheetXml, bool date1904 = false)
{
    Package p;
    p.Write("[Content_Types].xml", TypesXml);
    p.Write("_rels/.rels", RootRels);
    p.Write("xl/workbook.xml", BookXml(date1904));
    p.Write("xl/_rels/workbook.xml.rels", BookRels);
    p.Write("xl/styles.xml", StylesXml);
    p.Write("xl/sharedStrings.xml", StringsXml);
    p.Write("xl/worksheets/sheet1.xml", sheetXml);
    return p.SaveToBytes();
}

// The rows go in unescaped, so callers write finished XML. The result ends with the 12 characters
// of the closing worksheet tag, which the zip bomb case counts on.
std::string Sheet(const std::string& rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

fs::path WriteFile(const TempFolder& folder, const std::string& name, const std::string& bytes)
{
    const fs::path p = folder.path() / pelmatic::platform::PathFromUtf8(name);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before a caller reads it. Binary mode keeps the CR and control bytes some cases depend on.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

// Find gives null where there is no cell, and the tests dereference the result directly, so ask
// only for positions their input fills.
const Cell* At(const Workbook& book, std::uint32_t row, std::uint32_t column)
{
    return book.Sheets().at(0)->Find(row, column);
}

TEST(XlsxRead, CellKindsAsExcelAndLibreOfficeWriteThem)
{
    TempFolder folder;
    // Formula cells are checked by the value stored beside the formula. The last row has no r
    // attributes: it follows row 4, so it becomes row 5, and its cells take columns 1 and 2 in
    // turn.
    const std::string rows =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)"
        R"(<row r="2"><c r="A2" t="inlineStr"><is><t xml:space="preserve"> встроенная </t></is></c><c r="B2" t="b"><v>1</v></c><c r="C2" t="e"><v>#DIV/0!</v></c></row>)"
        R"(<row r="3"><c r="A3" s="1"><v>45000</v></c><c r="B3" s="2"><v>45000.25</v></c><c r="C3" s="3"><v>1.5</v></c></row>)"
        R"(<row r="4"><c r="A4" t="str"><f>A1&amp;"x"</f><v>Напряжениеx</v></c><c r="B4"><f>1/3</f><v>0.33333333333333331</v></c><c r="C4" t="d"><v>2023-03-15T06:00:00</v></c></row>)"
        R"(<row><c><v>7</v></c><c><v>-8e-3</v></c></row>)"; // positions inferred: row 5, A and B
    const auto book = ReadWorkbookFile(WriteFile(folder, "виды.xlsx", Xlsx(Sheet(rows))));
    ASSERT_EQ(book->Sheets().size(), 1u);
    const Worksheet& sheet = *book->Sheets()[0];
    EXPECT_EQ(sheet.Name(), "Данные");
    auto text = [&](std::uint32_t r, std::uint32_t c) { return std::string(sheet.Text(*At(*book, r, c))); };
    EXPECT_EQ(text(1, 1), "Напряжение");
    EXPECT_EQ(text(1, 2), "Ток гармоники");
    EXPECT_EQ(text(1, 3), "a\tb");
    EXPECT_EQ(text(2, 1), " встроенная ");
    EXPECT_EQ(At(*book, 2, 2)->kind, CellKind::Bool);
    EXPECT_EQ(At(*book, 2, 3)->kind, CellKind::Error);
    EXPECT_EQ(text(2, 3), "#DIV/0!");
    EXPECT_EQ(At(*book, 3, 1)->kind, CellKind::Date);
    EXPECT_EQ(At(*book, 3, 2)->kind, CellKind::Date);
    EXPECT_EQ(At(*book, 3, 2)->number, 45000.25);
    EXPECT_EQ(At(*book, 3, 3)->kind, CellKind::Number) << "a coloured number format is no date";
    EXPECT_EQ(text(4, 1), "Напряжениеx");
    // Exact equality holds only if the 17 digits in the file parse to the nearest double, the same
    // one that 1.0 / 3 gives.
    EXPECT_EQ(At(*book, 4, 2)->number, 1.0 / 3);
    EXPECT_EQ(At(*book, 4, 3)->kind, CellKind::Date);
    // An ISO date cell becomes a serial number: 15 March 2023 is day 45000 and 06:00 is a quarter
    // of a day, the same value as the styled cell B3.
    EXPECT_EQ(At(*book, 4, 3)->number, 45000.25);
    EXPECT_EQ(At(*book, 5, 1)->number, 7);
    EXPECT_EQ(At(*book, 5, 2)->number, -8e-3);
}

// Day 0 of the 1904 system is 1 January 1904, which is 1462 in the 1900 system: 1460 days for 1900
// to 1903, one because that count starts at 1, and one for the 29 February 1900 that Excel counts.
// B1 holds the same 0 without a date style and must stay a plain number.
TEST(XlsxRead, DateCellsComeBackAsDatesThroughTheServer)
{
    TempFolder folder;
    const fs::path p = WriteFile(folder, "даты 1904.xlsx",
                                 Xlsx(Sheet(R"(<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1"><v>0</v></c></row>)"), true));
    auto session = std::make_shared<Session>();
    auto app = CreateExcelApplication(session);
    auto book = Method(Get(app, office::excel::ApplicationWorkbooks), office::excel::WorkbooksOpen, OpenArguments(p.string()));
    auto cells = Get(FirstSheet(book), office::excel::WorksheetCells);
    EXPECT_EQ(CellValue(cells, 1, 1), office::Variant::Date(1462)) << "1904 dates are shifted to the 1900 system";
    EXPECT_EQ(CellValue(cells, 1, 2), office::Variant::R8(0));
}

// The name labels failures and also becomes the file name, so it must be usable as one.
struct HostileCase {
    const char* name;
    std::string bytes;
    const char* expected; // part of the message
};

TEST(WorkbookHostile, RefusedWithAClearMessageNeverACrashOrHang)
{
    // Each row is 26 bytes, about 27 million in all, so the 40 MiB reserved spare the loop any
    // reallocation. The rows carry no numbers, so the limit has to be noticed by counting: the
    // last one would be row 1048577.
    std::string millionRows;
    millionRows.reserve(40u << 20);
    for (std::uint32_t r = 1; r <= 1048577; ++r)
        millionRows += "<row><c><v>1</v></c></row>";
    std::string bomb = Sheet("");
    // The 12 characters skipped are the closing worksheet tag, so the spaces fall between elements
    // and the XML stays well formed. Size alone is wrong: the padding equals the limit and the
    // markup comes on top.
    bomb.insert(bomb.size() - 12, std::string(Package::MaxPartBytes, ' '));

    Package doctypeInBook = Package::FromBytes(Xlsx(Sheet("")));
    // BookXml brings its own XML declaration after the DOCTYPE, which is malformed too. The
    // expected message therefore requires the DOCTYPE to be refused as soon as it is met.
    doctypeInBook.Write("xl/workbook.xml", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]>" + BookXml());

    auto ods = [](const std::string& content) {
        Package p;
        p.Write("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
        p.Write("content.xml", content);
        return p.SaveToBytes();
    };
    const std::string odsHead = R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table table:name="Лист1">)";
    const std::string odsTail = "</table:table></office:spreadsheet></office:body></office:document-content>";
    // One short element claims 1,000,000 × 16384 cells, over 16 billion, so the bound must be
    // applied to the repeat counts before the cells are stored.
    const std::string repeatBomb = odsHead +
        R"(<table:table-row table:number-rows-repeated="1000000"><table:table-cell office:value-type="float" office:value="1" table:number-columns-repeated="16384"/></table:table-row>)" +
        odsTail;

    // Every file is saved as .xlsx whatever it holds, so the ods and xls cases also need the
    // format to be told from the content. Column XFE is number 16385, one past XFD. The cut-off
    // case ends just after A1's opening v tag, leaving every element open.
    const HostileCase cases[] = {
        {"ods repeated cells", ods(repeatBomb), "ячеек больше"},
        {"ods repeated text", ods(odsHead + R"(<table:table-row table:number-rows-repeated="100000"><table:table-cell office:value-type="string" table:number-columns-repeated="16384"><text:p>)" + std::string(4000, 'x') + "</text:p></table:table-cell></table:table-row>" + odsTail), "ячеек больше"},
        {"ods spaces", ods(odsHead + "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + [] {
             // 200 elements of 1024 spaces each make 204,800 characters in a single cell from very
             // little XML.
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "<text:s text:c=\"1024\"/>";
             return s;
         }() + "</text:p></table:table-cell></table:table-row>" + odsTail), "байт"},
        {"ods sheets adding up", ods(odsHead + [] {
             // Each sheet within its own bound, the workbook past its.
             std::string s;
             // Each pass adds 150 × 16384 = 2,457,600 cells, then closes the table and opens
             // another. Two sheets are filled, and odsTail closes a third, empty one.
             for (int i = 0; i < 2; ++i)
                 s += R"(<table:table-row table:number-rows-repeated="150"><table:table-cell office:value-type="float" office:value="1" table:number-columns-repeated="16384"/></table:table-row></table:table><table:table table:name="Лист">)";
             return s;
         }() + odsTail), "в книге больше"},
        {"ods DOCTYPE", ods("<!DOCTYPE x>" + odsHead + odsTail), "DOCTYPE"},
        {"xls that is no workbook", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\x01'), "книга Excel 97–2003 не читается: книга испорчена; откройте её в Excel или LibreOffice и сохраните как .xlsx"},
        {"not a zip", "PK\x03\x04garbage", "zip"},
        {"empty file", "", ""}, // an empty file reads as an empty text sheet, never as a crash
        {"zip bomb", Xlsx(bomb), "МиБ"},
        {"DOCTYPE in the workbook part", doctypeInBook.SaveToBytes(), "DOCTYPE"},
        {"DOCTYPE in a sheet", Xlsx("<!DOCTYPE worksheet [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&e;</t></is></c></row>")), "DOCTYPE"},
        {"unknown entity", Xlsx(Sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&e;</t></is></c></row>")), "&e;"},
        {"row past the sheet", Xlsx(Sheet("<row r=\"1048577\"><c><v>1</v></c></row>")), "1048576"},
        {"a million and one rows", Xlsx(Sheet(millionRows)), "1048576"},
        {"column past the sheet", Xlsx(Sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")), "XFE1"},
        {"cut-off XML", Xlsx(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c>").substr(0, 150)), "оборван"},
        {"mismatched tags", Xlsx(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</c></v></row>")), "</c>"},
        {"string index out of range", Xlsx(Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>")), "A1"},
        {"number that is no number", Xlsx(Sheet("<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>")), "A1"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const fs::path p = WriteFile(folder, std::string(c.name) + ".xlsx", c.bytes);
        const auto start = std::chrono::steady_clock::now();
        try {
            auto book = ReadWorkbookFile(p);
            // Only the empty file may get this far; for other cases the comparison fails and
            // prints the name of the input that was accepted.
            EXPECT_STREQ(c.name, "empty file") << "accepted";
            if (book)
                EXPECT_EQ(book->Sheets().at(0)->Cells().size(), 0u);
        } catch (const PackageError& e) {
            // Only PackageError is caught, so another exception type fails the test. The message
            // must hold both the full path and the case's own reason.
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, pelmatic::test::HangGuard) << c.name;
    }
}

// The counterpart of the refused row 1048577 and column XFE: the last row, 2^20, and the last
// column, XFD or 2^14, are still inside the sheet, so a limit tested with the wrong comparison
// shows here.
TEST(WorkbookHostile, ExactlyTheLastRowOfASheetIsRead)
{
    TempFolder folder;
    const auto book = ReadWorkbookFile(
        WriteFile(folder, "last.xlsx", Xlsx(Sheet("<row r=\"1048576\"><c r=\"XFD1048576\"><v>3.5</v></c></row>"))));
    EXPECT_EQ(At(*book, 1048576, 16384)->number, 3.5);
}

TEST(CsvRead, SeparatorsQuotesDecimalCommasAndEncodings)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::uint32_t, double>> numbers; // column A
        std::string b1;                                       // text of B1
    };
    // The separator decides what a comma means: with semicolons between fields 1,5 is 1.5, while
    // in "227,96" above "1.5,2" the point makes the comma a separator and A1 is 227. The BOM
    // literal is split before the 7 because a hex escape would otherwise take that digit in.
    const Case cases[] = {
        {"comma", "1.5,Ток\n-2e3,x\n", {{1, 1.5}, {2, -2000}}, "Ток"},
        {"semicolon, decimal comma, CRLF", "1,5;\"a;b\"\r\n2,25;c\r\n", {{1, 1.5}, {2, 2.25}}, "a;b"},
        {"BOM and a quoted quote",
         "\xEF\xBB\xBF"
         "7;\"say \"\"hi\"\"\"\n",
         {{1, 7}},
         "say \"hi\""},
        {"Windows-1251", "3;\xD2\xEE\xEA\n", {{1, 3}}, "Ток"},
        // "АЁ" in Windows-1251 is a lead and a continuation byte, an overlong form: not UTF-8.
        {"Windows-1251 that passes for an overlong UTF-8 form", "3;\xC0\xA8\n", {{1, 3}}, "АЁ"},
        {"quoted number is a number, as Excel reads it", "\"5\",1\n\"-0.25\",1\n", {{1, 5}, {2, -0.25}}, ""},
        {"quoted numbers with semicolons", "\"1,5\";\"x\"\n\"2\";y\n", {{1, 1.5}, {2, 2}}, "x"},
        {"no final line end", "1\n2", {{1, 1}, {2, 2}}, ""},
        // One column saved where the decimal separator is a comma: one comma per line, a fraction shows.
        {"one column of decimal commas",
         "227,960022\n227,05\n228\n-0,5\n",
         {{1, 227.960022}, {2, 227.05}, {3, 228}, {4, -0.5}},
         ""},
        {"decimal comma before an exponent", "1,5E-03\n2,5\n", {{1, 0.0015}, {2, 2.5}}, ""},
        {"two columns shown by a point in column A", "227,96\n1.5,2\n", {{1, 227}, {2, 1.5}}, ""},
        {"percentages as Excel reads them",
         "\"5%\";x\n5,5%;y\n-20%;z\n",
         {{1, 0.05}, {2, 0.055}, {3, -0.2}},
         "x"},
    };
    for (const auto& c : cases) {
        Workbook book;
        ReadCsv(c.text, "test.csv", "test", book);
        const Worksheet& sheet = *book.Sheets().at(0);
        for (const auto& [row, value] : c.numbers) {
            const Cell* cell = sheet.Find(row, 1);
            ASSERT_TRUE(cell) << c.name << " row " << row;
            EXPECT_EQ(cell->kind, CellKind::Number) << c.name;
            // Compared exactly, so 5,5% must give the same double as the literal 0.055.
            EXPECT_EQ(cell->number, value) << c.name;
        }
        // An empty b1 means the case makes no claim about that cell.
        if (!c.b1.empty()) {
            const Cell* cell = sheet.Find(1, 2);
            ASSERT_TRUE(cell) << c.name;
            EXPECT_EQ(sheet.Text(*cell), c.b1) << c.name;
        }
    }
    // Text that merely begins like a number stays text: a unit, a space before the percent sign,
    // or a percent sign without digits.
    Workbook quoted;
    ReadCsv("\"5 V\",1\n5 %,1\n%,1\n", "q.csv", "q", quoted);
    for (std::uint32_t row : {1u, 2u, 3u})
        EXPECT_EQ(quoted.Sheets()[0]->Find(row, 1)->kind, CellKind::String) << row;
}

// The first text is either one column of 227.96 and 228.1 or two columns, 227 beside 96. In the
// second the lines disagree: 05 looks like a fraction, but 1.5 already uses a point. Refusing
// avoids picking a reading silently.
TEST(CsvRead, CommaThatReadsTwoWaysIsRefusedNamingTheFile)
{
    for (const char* text : {"227,96\n228,1\n", "227,05\n1.5,2\n"}) {
        Workbook book;
        try {
            // The path need not exist, since ReadCsv gets the text itself and uses this name in
            // its message.
            ReadCsv(text, "/data/замер.csv", "замер", book);
            ADD_FAILURE() << text << " was read";
        } catch (const PackageError& error) {
            EXPECT_NE(std::string(error.what()).find("/data/замер.csv: "), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("«точка с запятой»"), std::string::npos) << error.what();
        }
    }
}

// Square brackets are not allowed in Excel sheet names, so they are dropped. Only the last
// extension goes, which keeps the dot in 01.02.
TEST(CsvRead, SheetIsNamedAfterTheFile)
{
    TempFolder folder;
    const auto book = ReadWorkbookFile(WriteFile(folder, "Замер [1] от 01.02.csv", "1\n"));
    EXPECT_EQ(book->Sheets().at(0)->Name(), "Замер 1 от 01.02");
}

} // namespace
} // namespace pelmatic::ooxml::testing
