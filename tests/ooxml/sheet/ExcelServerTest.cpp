/*
 * Drives the Excel automation server through its dispatch interface, as a client program would,
 * and checks what ends up in the .xlsx files. A typical test adds a workbook, puts values into the
 * first sheet's cells, then sets Visible to true, which is when the new workbooks are written
 * through the recording output. A second Server then opens the written file and its cells are
 * compared with what went in. Refusals are tested through CodeOf, which turns a thrown
 * AutomationError into its code.
 */
#include "SheetTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace pelmatic::ooxml::testing {
namespace {

using office::AutomationError;
using office::InvokeKind;
using office::Variant;
using office::VarType;
namespace x = office::excel;

// One automation server with its own folder, output and session, so two of them share nothing but
// the files one opens from the other. Members are initialised in the order of declaration and
// build on one another: the output needs the folder's path, the session the output, the
// application the session. Reordering them would read a member that is not yet constructed.
struct Server {
    TempFolder folder;
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>(folder.path());
    std::shared_ptr<Session> session = [this] {
        auto s = std::make_shared<Session>();
        s->output = output;
        return s;
    }();
    std::shared_ptr<office::Dispatch> app = CreateExcelApplication(session);
    std::shared_ptr<office::Dispatch> workbooks = Get(app, x::ApplicationWorkbooks);

    std::shared_ptr<office::Dispatch> Add() { return Method(workbooks, x::WorkbooksAdd, {Variant::Missing()}); }
    std::shared_ptr<office::Dispatch> Open(const fs::path& p) { return Method(workbooks, x::WorkbooksOpen, OpenArguments(p.string())); }
};

/// Doubles that a decimal writer gets wrong when it rounds: shortest forms, extremes, subnormals.
std::vector<double> HardDoubles(std::size_t n)
{
    // -0.0 differs from 0.0 only in its sign bit, 5e-324 is the smallest subnormal, and
    // 9007199254740993 is 2^53 + 1, which no double holds, so that literal is already rounded to
    // 9007199254740992 here.
    std::vector<double> v = {0.1, 1.0 / 3, -0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                             -1.7976931348623157e308, 123456789012345678.0, 0.30000000000000004, 1e-7, 9007199254740993.0};
    // The seed is fixed and the standard defines this generator's sequence, so a row that fails
    // will fail again on the next run. It also makes a shorter list a prefix of a longer one.
    std::mt19937_64 random(42);
    while (v.size() < n) {
        // Taking 64 random bits as a double spreads the values over the exponents and both signs.
        // Patterns with all exponent bits set, about 1 in 2048, are infinities or NaN and are
        // dropped.
        const double d = std::bit_cast<double>(random());
        if (std::isfinite(d))
            v.push_back(d);
    }
    // Cuts the list when n is below the 11 fixed values; otherwise the loop has already stopped at
    // n.
    v.resize(n);
    return v;
}

void Fill(const std::shared_ptr<office::Dispatch>& cells, const std::vector<double>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        Put(cells, x::RangeItem, {Variant::UI4(static_cast<std::uint32_t>(i + 1)), Variant::UI4(1), Variant::R8(values[i])});
}

// Returns 0 when the call succeeds and the error's code when it throws AutomationError, so a test
// compares one number for both outcomes. It also checks that the error has the right source and
// some description, for each refusal tested through here. Other exceptions pass through and fail
// the test.
std::int32_t CodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.source(), "Pelmatic Excel");
        EXPECT_FALSE(e.description().empty());
        return e.code();
    }
    return 0;
}

// The lists start with the same values but have 9000 and 40 rows, so a file written in the other's
// place shows up at row 41.
TEST(ExcelExport, VisibleWritesEachAddedWorkbookAndValuesReadBackBitForBit)
{
    Server s;
    Put(s.app, x::ApplicationSheetsInNewWorkbook, {Variant::I4(1)});
    const auto voltage = HardDoubles(9000);
    const auto harmonics = HardDoubles(40);
    auto first = s.Add();
    auto sheet = FirstSheet(first);
    Put(sheet, x::WorksheetName, {Variant::String("Периодные значения напряжения")});
    Fill(Get(sheet, x::WorksheetCells), voltage);
    auto second = s.Add();
    sheet = FirstSheet(second);
    Put(sheet, x::WorksheetName, {Variant::String("Коэффициенты гармоник тока")});
    Fill(Get(sheet, x::WorksheetCells), harmonics);
    EXPECT_TRUE(s.output->published.empty()) << "nothing is written before the workbooks become visible";

    Put(s.app, x::ApplicationVisible, {Variant::Bool(true)});
    ASSERT_EQ(s.output->published.size(), 2u);
    EXPECT_EQ(s.output->stems, (std::vector<std::string>{"Периодные значения напряжения", "Коэффициенты гармоник тока"}));
    Put(s.app, x::ApplicationVisible, {Variant::Bool(true)});
    EXPECT_EQ(s.output->published.size(), 2u) << "a written workbook is not written again";

    Server reader;
    const std::vector<double>* expected[] = {&voltage, &harmonics};
    for (int k = 0; k < 2; ++k) {
        auto cells = Get(FirstSheet(reader.Open(s.output->published[k])), x::WorksheetCells);
        for (std::size_t i = 0; i < expected[k]->size(); ++i) {
            const Variant v = CellValue(cells, static_cast<std::uint32_t>(i + 1), 1);
            ASSERT_EQ(v.type(), VarType::R8) << "row " << i + 1;
            const double want = (*expected[k])[i];
            // Compared as bits because == takes -0.0 and 0.0 as equal and would let a lost sign
            // pass. ASSERT ends the test at the first wrong row instead of printing thousands.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(v.asR8()), std::bit_cast<std::uint64_t>(want)) << "row " << i + 1;
        }
        EXPECT_EQ(CellValue(cells, static_cast<std::uint32_t>(expected[k]->size() + 1), 1).type(), VarType::Empty);
    }
    EXPECT_TRUE(reader.output->published.empty()) << "opened workbooks are never written";
}

// A workbook takes its number when it is added. Closing the second of three unsaved leaves Книга1
// and Книга3, and the next one added is Книга4, not a reused Книга2.
TEST(ExcelExport, UnnamedWorkbookIsNamedLikeExcelAndCloseOrQuitDiscard)
{
    Server s;
    auto kept = s.Add();
    auto closed = s.Add();
    auto third = s.Add();
    Call(closed, x::WorkbookClose, InvokeKind::Method, {Variant::Bool(false), Variant::Missing(), Variant::Missing()});
    EXPECT_NE(CodeOf([&] { FirstSheet(closed); }), 0) << "a closed workbook is gone";
    Put(s.app, x::ApplicationVisible, {Variant::Bool(true)});
    EXPECT_EQ(s.output->stems, (std::vector<std::string>{"Книга1", "Книга3"}));
    auto saved = s.Add();
    Call(saved, x::WorkbookClose, InvokeKind::Method, {Variant::Bool(true), Variant::Missing(), Variant::Missing()});
    EXPECT_EQ(s.output->stems.back(), "Книга4") << "closing with SaveChanges writes the new workbook";
    EXPECT_EQ(s.output->published.size(), 3u);

    // Quit drops the unsaved workbook, and setting Visible afterwards is an error, so it cannot be
    // written late.
    Server q;
    q.Add();
    Call(q.app, x::ApplicationQuit, InvokeKind::Method);
    EXPECT_NE(CodeOf([&] { Put(q.app, x::ApplicationVisible, {Variant::Bool(true)}); }), 0);
    EXPECT_TRUE(q.output->published.empty());
}

// NaN and infinity are stored as the same error value, so the difference between them is lost,
// while the ordinary number in row 1 comes back unchanged.
TEST(ExcelExport, NaNAndInfinityBecomeNumErrorsNotACorruptFile)
{
    Server s;
    auto cells = Get(FirstSheet(s.Add()), x::WorksheetCells);
    Fill(cells, {1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()});
    Put(s.app, x::ApplicationVisible, {Variant::Bool(true)});
    Server reader;
    auto back = Get(FirstSheet(reader.Open(s.output->published.at(0))), x::WorksheetCells);
    EXPECT_EQ(CellValue(back, 1, 1), Variant::R8(1.0));
    EXPECT_EQ(CellValue(back, 2, 1), Variant::Error(static_cast<std::int32_t>(0x800A07F4u)));
    EXPECT_EQ(CellValue(back, 3, 1), Variant::Error(static_cast<std::int32_t>(0x800A07F4u)));
}

TEST(ExcelCells, EveryKindOfValueRoundTripsThroughAWrittenWorkbook)
{
    Server s;
    auto cells = Get(FirstSheet(s.Add()), x::WorksheetCells);
    // _x0041_ looks like the file format's own escape for the letter A, so it must be escaped in
    // turn to come back as typed. Byte 0x01 is not allowed in XML 1.0 and needs an escape too. The
    // literal is split after \x01 because the c would otherwise be read as another hex digit.
    const Variant values[] = {Variant::R8(2.5),           Variant::R4(0.25f),      Variant::I4(-7),
                              Variant::UI4(4000000000u),  Variant::Bool(true),     Variant::String("Ток, А <&> \"x\""),
                              Variant::Date(45000.5),     Variant::Error(static_cast<std::int32_t>(0x800A07FAu)),
                              Variant::String("a_x0041_b\x01" "c"), Variant::String("bad\xFF byte")};
    // R4, I4 and UI4 come back as R8 of equal value; 0.25 is exact in binary, so the float adds no
    // rounding. Bool, text, date and error keep their type. Byte 0xFF is not valid UTF-8 and comes
    // back as EF BF BD, the replacement character U+FFFD.
    const Variant expected[] = {Variant::R8(2.5),          Variant::R8(0.25),       Variant::R8(-7),
                                Variant::R8(4000000000.0), Variant::Bool(true),     Variant::String("Ток, А <&> \"x\""),
                                Variant::Date(45000.5),    Variant::Error(static_cast<std::int32_t>(0x800A07FAu)),
                                Variant::String("a_x0041_b\x01" "c"), Variant::String("bad\xEF\xBF\xBD byte")};
    for (std::uint32_t i = 0; i < std::size(values); ++i)
        Put(cells, x::RangeItem, {Variant::UI4(i + 1), Variant::UI4(2), values[i]});
    // Item(row, "C") and a by-reference value, as automation clients pass them.
    Variant refValue = Variant::R8(9.75);
    Put(cells, x::RangeItem, {Variant::I4(1), Variant::String("C"), Variant::Ref(refValue)});
    Put(s.app, x::ApplicationVisible, {Variant::Bool(true)});

    Server reader;
    auto back = Get(FirstSheet(reader.Open(s.output->published.at(0))), x::WorksheetCells);
    for (std::uint32_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(CellValue(back, i + 1, 2), expected[i]) << "row " << i + 1;
    EXPECT_EQ(CellValue(back, 1, 3), Variant::R8(9.75));
}

TEST(ExcelCells, ItemIsRelativeToItsRangeAndRangeAcceptsOneOrTwoCells)
{
    Server s;
    auto sheet = FirstSheet(s.Add());
    auto cells = Get(sheet, x::WorksheetCells);
    Put(cells, x::RangeItem, {Variant::I4(3), Variant::I4(2), Variant::R8(32)}); // B3
    // Item counts from the range's top left cell: in B2:C4, row 2 and column 1 are sheet row 2 + 2
    // - 1 = 3 and column 2 + 1 - 1 = 2, which is B3.
    auto block = Get(sheet, x::WorksheetRange, {Variant::String("B2"), Variant::String("C4")});
    EXPECT_EQ(CellValue(block, 2, 1), Variant::R8(32));
    auto one = Get(sheet, x::WorksheetRange, {Variant::String("$B$3"), Variant::Missing()});
    EXPECT_EQ(Call(one, x::RangeValue, InvokeKind::PropertyGet), Variant::R8(32));
    // Both corners may come in one string. Making the range succeeds; reading a single value from
    // its 40 cells is what is refused.
    auto colon = Get(sheet, x::WorksheetRange, {Variant::String("A1:A40")});
    EXPECT_NE(CodeOf([&] { Call(colon, x::RangeValue, InvokeKind::PropertyGet); }), 0)
        << "a block's values are not one value";
}

TEST(ExcelSheetNames, AreCheckedAsExcelChecksThem)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    // Length counts characters, not bytes. Ж and 30 letters a are 31 characters in 32 bytes, and
    // the next name's 31 characters take 59 bytes, yet both pass; one letter more is refused.
    const Case cases[] = {
        {"Периодные значения напряжения", true},
        {std::string("Ж") + std::string(30 * 2, 'a').substr(0, 30), true}, // 31 characters
        {"Отклонение напряжения от номина", true},                        // 31 Cyrillic letters
        {"Отклонение напряжения от номинал", false},                      // 32
        {"", false},
        {"a[b", false}, {"a]b", false}, {"a:b", false}, {"a*b", false}, {"a?b", false}, {"a/b", false},
        {"a\\b", false}, {"'quoted", false}, {"quoted'", false}, {"history", false},
        {"ЛИСТ2", false}, // the second sheet's name in another case
    };
    for (const auto& c : cases) {
        Server s;
        // The last case needs a second sheet: the first cannot be renamed to ЛИСТ2 while the other
        // is called Лист2.
        Put(s.app, x::ApplicationSheetsInNewWorkbook, {Variant::I4(2)});
        auto sheet = FirstSheet(s.Add());
        const auto code = CodeOf([&] { Put(sheet, x::WorksheetName, {Variant::String(c.name)}); });
        EXPECT_EQ(code == 0, c.accepted) << c.name;
        if (!c.accepted)
            EXPECT_EQ(code, office::DispException) << c.name;
    }
}

TEST(ExcelDispatch, RejectsUnknownMembersWrongTypesAndArgumentCounts)
{
    Server s;
    auto book = s.Add();
    auto sheet = FirstSheet(book);
    auto cells = Get(sheet, x::WorksheetCells);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t code;
    };
    // Each call is to be refused, so the cases can share one server. Using a property in a way it
    // does not support, such as getting Visible, gives the same code as an unknown member. A sheet
    // or chart index with no such item gives 0x8002000B, while a row past the last one, 1048576,
    // gives DispException.
    const Case cases[] = {
        {"unknown id", [&] { Call(s.app, 0x999, InvokeKind::Method); }, office::DispMemberNotFound},
        {"Visible get", [&] { Call(s.app, x::ApplicationVisible, InvokeKind::PropertyGet); }, office::DispMemberNotFound},
        {"Name get", [&] { Call(sheet, x::WorksheetName, InvokeKind::PropertyGet); }, office::DispMemberNotFound},
        {"Value put", [&] { Put(cells, x::RangeValue, {Variant::R8(1)}); }, office::DispMemberNotFound},
        {"Workbooks as method", [&] { Call(s.app, x::ApplicationWorkbooks, InvokeKind::Method); }, office::DispMemberNotFound},
        {"Name as number", [&] { Put(sheet, x::WorksheetName, {Variant::I4(5)}); }, office::DispTypeMismatch},
        {"row as text", [&] { Put(cells, x::RangeItem, {Variant::String("x"), Variant::I4(1), Variant::R8(1)}); },
         office::DispTypeMismatch},
        {"row fractional", [&] { Put(cells, x::RangeItem, {Variant::R8(1.5), Variant::I4(1), Variant::R8(1)}); },
         office::DispTypeMismatch},
        {"object as value", [&] { Put(cells, x::RangeItem, {Variant::I4(1), Variant::I4(1), Variant::Object(cells)}); },
         office::DispTypeMismatch},
        {"SheetsInNewWorkbook text", [&] { Put(s.app, x::ApplicationSheetsInNewWorkbook, {Variant::String("1")}); },
         office::DispTypeMismatch},
        {"Open with a number", [&] { Method(s.workbooks, x::WorkbooksOpen, {Variant::I4(1)}); }, office::DispTypeMismatch},
        {"Open with 14 arguments",
         [&] {
             auto args = OpenArguments("a.xlsx");
             args.push_back(Variant::Missing());
             Method(s.workbooks, x::WorkbooksOpen, args);
         },
         office::DispBadParamCount},
        {"row outside the sheet", [&] { Put(cells, x::RangeItem, {Variant::I4(1048577), Variant::I4(1), Variant::R8(1)}); },
         office::DispException},
        {"sheet 2 of 1", [&] { Get(Get(book, x::WorkbookWorksheets), x::WorksheetsItem, {Variant::I4(2)}); },
         static_cast<std::int32_t>(0x8002000Bu)},
        {"no chart on a new sheet", [&] { Method(sheet, x::WorksheetChartObjects, {Variant::I4(1)}); },
         static_cast<std::int32_t>(0x8002000Bu)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
    // Excel finds a sheet by name whatever the letter case.
    EXPECT_TRUE(Get(Get(book, x::WorkbookWorksheets), x::WorksheetsItem, {Variant::String("лИСТ1")}));
}

TEST(ExcelOpen, NamesTheFileThatCannotBeOpened)
{
    Server s;
    const fs::path missing = s.folder.path() / "Данные замера" / "нет такого файла.xlsx";
    // Starts with the four bytes that open a zip entry but holds no archive. The block around the
    // stream closes it, so the content is on disk before Open reads the file.
    const fs::path broken = s.folder.path() / "битая книга.xlsx";
    { std::ofstream(broken) << "PK\x03\x04 broken"; }
    const fs::path folder = s.folder.path() / "папка, не файл.xlsx";
    fs::create_directories(folder);
    for (const fs::path& p : {missing, broken, folder}) {
        try {
            s.Open(p);
            ADD_FAILURE() << p << " opened";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.code(), office::DispException);
            EXPECT_NE(e.description().find(p.string()), std::string::npos) << e.description();
        }
    }
}

TEST(ExcelOpen, AcceptsQuotedPathsWithSpacesAndCyrillicFolders)
{
    Server writer;
    Fill(Get(FirstSheet(writer.Add()), x::WorksheetCells), {42.0});
    Put(writer.app, x::ApplicationVisible, {Variant::Bool(true)});
    const fs::path file = writer.output->published.at(0);
    Server s;
    for (const std::string& name : {file.string(), "\"" + file.string() + "\""}) {
        auto book = Method(s.workbooks, x::WorkbooksOpen, OpenArguments(name));
        EXPECT_EQ(CellValue(Get(FirstSheet(book), x::WorksheetCells), 1, 1), Variant::R8(42.0)) << name;
    }
    // Only the file name is required.
    auto book = Method(s.workbooks, x::WorkbooksOpen, {Variant::String(file.string())});
    EXPECT_TRUE(book);
}

TEST(BuiltInServers, RegisterBothProgrammaticIdentifiers)
{
    TempFolder folder;
    office::OfficeServers servers;
    RegisterBuiltInServers(servers, std::make_shared<RecordingOutput>(folder.path()));
    auto excel = servers.CreateDispatch("Excel.Application");
    ASSERT_TRUE(excel);
    EXPECT_TRUE(Get(excel, x::ApplicationWorkbooks));
    // The active object is the very instance created above, compared by pointer, not a second
    // application.
    EXPECT_EQ(servers.GetActiveObject("Excel.Application"), excel);
    EXPECT_TRUE(servers.CreateDispatch("Word.Application"));
    EXPECT_FALSE(servers.CreateDispatch("PowerPoint.Application"));
}

} // namespace
} // namespace pelmatic::ooxml::testing
