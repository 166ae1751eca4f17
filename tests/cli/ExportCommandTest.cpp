// pelmatic-cli export end to end: the built-in spreadsheet server writes real workbooks into a folder,
// which are read back through the same automation calls a protocol uses for its data workbooks.

#include "archive/Catalogue.h"
#include "platform/Paths.h"
#include "archive/Extraction.h"
#include "cli/Command.h"
#include "cli/RecordArg.h"
#include "office/DispatchDriver.h"
#include "office/Excel.h"
#include "ooxml/Session.h"
#include "ooxml/package/Package.h"
#include "SampleArchive.h"
#include "support/CliRun.h"

#include "platform/Paths.h"
#include "office/SystemOffice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pelmatic::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using Result = testsupport::CliRun;

// Puts the subcommand name in front, so each test lists only the options that follow it. The
// vector is taken by value, and the caller's list stays as it was.
Result RunExport(std::vector<std::string> args)
{
    args.insert(args.begin(), "export");
    return testsupport::RunCommand(args);
}

// Splits standard output into its lines. getline drops the line break, so "a\nb\n" gives two
// entries with no empty one at the end, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// Reads column A of the first worksheet as a protocol reads a data workbook: until the first non-number.
std::vector<double> ReadColumnA(const fs::path& file)
{
    auto session = std::make_shared<ooxml::Session>();
    office::excel::Application excel(office::DispatchDriver(ooxml::CreateExcelApplication(session), nullptr));
    // Stands for an optional argument that is left out: automation calls are positional, so each
    // skipped place still has to be filled.
    const office::Variant m = office::Variant::Missing();
    const auto workbook = excel.Workbooks().Open(file.string(), m, m, m, m, m, m, m, m, m, m, m, m);
    const auto cells = workbook.Worksheets().Item(office::Variant::I4(1)).Cells();
    std::vector<double> values;
    // The index counts from zero, so i = 0 is row 1. The bound ends the loop even if the cells
    // never run out; a column longer than 20000 values would come back cut off.
    for (std::uint32_t i = 0; i < 20000; ++i) {
        const auto value = office::excel::ReadCellValue(cells, i);
        // Tests whether the cell gave a number, not what the number is, so a stored 0 does not end
        // the column.
        if (!value)
            break;
        values.push_back(*value);
    }
    // False means the changes are not saved: reading must leave the exported file as it was.
    workbook.Close(office::Variant::Bool(false), m, m);
    return values;
}

// One sample archive is built for the whole suite and then only read, while each test exports into
// a folder of its own. The expected values come from extracting the same records in memory, so the
// tests compare the workbooks with the archive library's own result instead of with numbers
// written down here.
class ExportCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        s_dir = fs::temp_directory_path() / ("pelmatic-cli-export-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        s_archive = (s_dir / pelmatic::platform::PathFromUtf8("архив @ замер.IM2")).string(); // '@' inside the path: split at the last one
        // An empty string means success here; on failure the returned text appears in the
        // assertion message.
        ASSERT_EQ(sample::WriteFileAtomically(s_archive, sample::BuildSampleImage({.Seed = 3, .Records = 4}).Bytes), "");
        archive::RecordCatalogue catalogue;
        ASSERT_EQ(catalogue.ReadFile(s_archive), archive::StatusOk);
        // at() throws if the catalogue holds too few voltage records, so a change to the sample's
        // seed or record count shows up here and not as an odd failure in a test.
        s_voltage = catalogue.Voltage().at(2);
        s_harmonics = catalogue.Harmonics().at(1);
        ASSERT_EQ(
            archive::ExtractSelectedRecords(s_voltage, s_harmonics, &s_voltageValues, &s_harmonicValues),
            archive::StatusOk);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    void SetUp() override
    {
        // Named after the running test, with Cyrillic letters and a space, so every export that
        // succeeds also proves that such a path works.
        out = s_dir / ("вывод " + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Only removes what is left from before and does not create the folder: the command has to
        // make it, and the usage test relies on it being absent.
        fs::remove_all(out);
    }

    // Builds the record argument, path@time. The sample's path has an '@' of its own, so the
    // result holds two, and only a split at the last one finds the time.
    static std::string At(const archive::RecordRef& record) { return record.Path + "@" + FormatRecordTime(record.Time); }

    static inline fs::path s_dir;
    static inline std::string s_archive;
    static inline archive::RecordRef s_voltage, s_harmonics;
    static inline std::vector<double> s_voltageValues, s_harmonicValues;
    fs::path out;
};

TEST_F(ExportCommandTest, BothRecordsGiveTwoWorkbooksWithTheValuesInColumnA)
{
    // The folder given with '/' (as Windows takes it too): the files are named with the system's separator.
    std::string folder = pelmatic::platform::Utf8FromPath(out);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const Result r = RunExport({"--voltage", At(s_voltage), "--harmonics", At(s_harmonics), "--output-dir", folder});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    EXPECT_EQ(r.err, "");
    const auto files = Lines(r.out);
    ASSERT_EQ(files.size(), 2u);
    // Compared as text, because a comparison of paths can treat both separators as equal on
    // Windows and would miss a '/' left in the printed name.
    EXPECT_EQ(files[0], pelmatic::platform::Utf8FromPath(
                            (out / pelmatic::platform::PathFromUtf8("Периодные значения напряжения.xlsx")).make_preferred()));
    EXPECT_EQ(pelmatic::platform::PathFromUtf8(files[0]), out / pelmatic::platform::PathFromUtf8("Периодные значения напряжения.xlsx"));
    EXPECT_EQ(pelmatic::platform::PathFromUtf8(files[1]), out / pelmatic::platform::PathFromUtf8("Коэффициенты гармоник тока.xlsx"));
    EXPECT_EQ(ReadColumnA(pelmatic::platform::PathFromUtf8(files[0])), s_voltageValues) << "bit for bit, value i in row i + 1";
    EXPECT_EQ(ReadColumnA(pelmatic::platform::PathFromUtf8(files[1])), s_harmonicValues);
    // One worksheet per workbook, named for its record.
    const auto workbook = ooxml::Package::Open(pelmatic::platform::PathFromUtf8(files[0])).Read("xl/workbook.xml");
    EXPECT_THAT(workbook, HasSubstr("name=\"Периодные значения напряжения\""));
    // The second search starts one character after the first match, so npos means that no further
    // sheet element follows.
    EXPECT_EQ(workbook.find("<sheet ", workbook.find("<sheet ") + 1), std::string::npos);
}

TEST_F(ExportCommandTest, JsonListsTheFilesAndNeverOverwrites)
{
    // The first run takes the plain file name, which forces the second one to move on to the name
    // with " (2)".
    ASSERT_EQ(RunExport({"--harmonics", At(s_harmonics), "--output-dir", out.string()}).code, ExitSuccess);
    const Result r = RunExport({"--harmonics", At(s_harmonics), "--output-dir", out.string(), "--json"});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["status"], 0);
    ASSERT_EQ(json["files"].size(), 1u);
    EXPECT_EQ(pelmatic::platform::PathFromUtf8(json["files"][0].get<std::string>()), out / pelmatic::platform::PathFromUtf8("Коэффициенты гармоник тока (2).xlsx"));
    EXPECT_EQ(ReadColumnA(out / pelmatic::platform::PathFromUtf8("Коэффициенты гармоник тока.xlsx")).size(), 40u) << "the first export is intact";
}

TEST_F(ExportCommandTest, RecordNotInTheArchiveIsReportedAndItsSheetLeftEmpty)
{
    // Only the year differs from a real record, so the archive opens and reads normally and just
    // the lookup of the record fails.
    archive::RecordRef gone = s_voltage;
    gone.Time.wYear = 1999;
    // The missing record is paired with a good one to show that its failure does not stop the
    // other export: both files are listed and the harmonics are complete, yet the exit code still
    // reports failure.
    const Result r = RunExport({"--voltage", At(gone), "--harmonics", At(s_harmonics), "--output-dir", out.string()});
    EXPECT_EQ(r.code, ExitFailure);
    EXPECT_EQ(r.err, s_archive + ": запись колебаний напряжения " + FormatRecordTime(gone.Time) + " не найдена.\n");
    const auto files = Lines(r.out);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(ReadColumnA(pelmatic::platform::PathFromUtf8(files[0])).empty());
    EXPECT_EQ(ReadColumnA(pelmatic::platform::PathFromUtf8(files[1])), s_harmonicValues);
}

TEST_F(ExportCommandTest, ArchiveStatusesGiveTheirMessagesAndExitCodeOne)
{
    const std::uint32_t time = sample::EncodeDeviceTime(2020, 1, 2, 3, 4, 5);
    // One hundred words are not the size expected of this block, which gives the wrong-size
    // status.
    const std::vector<std::uint32_t> shortPayload(100, 0x80000000u);
    const std::string wrongSize = (s_dir / "wrong size.IM2").string();
    ASSERT_EQ(sample::WriteFileAtomically(wrongSize, sample::ImageBuilder().block(time, 110, shortPayload).finish(4096)), "");
    const std::string damaged = (s_dir / "damaged.IM2").string();
    // Writes a header word with no payload behind it, so the size it announces is not backed by
    // data and the archive reads as damaged before the wanted record.
    ASSERT_EQ(sample::WriteFileAtomically(damaged, sample::ImageBuilder().rawBlock(time, sample::HeaderWord(5000, 110)).finish(4096)), "");
    struct Case {
        std::string archive;
        archive::Status status;
        std::string message;
    };
    // The last archive is never written. Its message comes from describe(), while the other two
    // also name the time of the requested record.
    const Case cases[] = {
        {wrongSize, archive::ArchiveWrongBlockSize, "Неверный размер блока записи 2020-01-02 03:04:05 в архиве."},
        {damaged, archive::ArchiveDamaged, "Архив испорчен до записи 2020-01-02 03:04:05."},
        {(s_dir / pelmatic::platform::PathFromUtf8("нет.IM2")).string(), archive::ErrorFileNotFound, archive::describe(archive::ErrorFileNotFound)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = RunExport({"--voltage", c.archive + "@2020-01-02 03:04:05", "--output-dir", out.string(), "--json"});
        EXPECT_EQ(r.code, ExitFailure);
        EXPECT_EQ(r.err, c.archive + ": " + c.message + "\n");
        const auto json = nlohmann::json::parse(r.out);
        // The JSON carries the archive library's own status, which tells the cases apart; the
        // process exit code is the same for all three.
        EXPECT_EQ(json["status"], c.status);
        EXPECT_TRUE(json["files"].empty());
    }
    // is_empty throws for a path that does not exist, so this also requires that the folder was
    // created although no workbook went into it.
    EXPECT_TRUE(fs::is_empty(out)) << "nothing written";
}

TEST_F(ExportCommandTest, UsageErrorsExitWithTwo)
{
    const std::string dir = out.string();
    // In order: no record, no output folder, no time, a time that cannot be parsed, a record
    // option given twice, a stray argument, the folder given twice, an unknown office name. In the
    // third case the '@' inside the archive's own name is taken as the separator, and " замер.IM2"
    // is not a time.
    const std::vector<std::vector<std::string>> cases = {
        {"--output-dir", dir},
        {"--voltage", At(s_voltage)},
        {"--voltage", s_archive, "--output-dir", dir},
        {"--voltage", s_archive + "@yesterday", "--output-dir", dir},
        {"--voltage", At(s_voltage), "--voltage", At(s_voltage), "--output-dir", dir},
        {"--voltage", At(s_voltage), "--output-dir", dir, "extra"},
        {"--voltage", At(s_voltage), "--output-dir", dir, "--output-dir", dir},
        {"--voltage", At(s_voltage), "--output-dir", dir, "--office", "excel"},
    };
    for (const auto& args : cases) {
        const Result r = RunExport(args);
        EXPECT_EQ(r.code, ExitUsage) << args.front() << " " << args.back();
        EXPECT_THAT(r.err, HasSubstr("Вызов: pelmatic-cli export"));
        EXPECT_EQ(r.out, "");
    }
    // SetUp removed the folder, so its absence shows that the arguments are checked before
    // anything is created on disk.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExportCommandTest, SystemOfficeAskedForWhereThereIsNoneFallsBackToTheBuiltInServers)
{
    const bool installed = office::SystemOfficeInstalled();
    if (installed)
        GTEST_SKIP() << "Microsoft Office is installed here: the export would go to it";
    const Result r = RunExport({"--harmonics", At(s_harmonics), "--output-dir", out.string(), "--office", "system"});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    // The fallback is a notice on the error stream and not a failure: the exit code stays at
    // success and the workbook is complete.
    EXPECT_EQ(r.err, "Microsoft Office не найден: работают встроенные серверы.\n");
    EXPECT_EQ(ReadColumnA(out / platform::PathFromUtf8("Коэффициенты гармоник тока.xlsx")), s_harmonicValues);
    // Said only when asked for.
    EXPECT_EQ(RunExport({"--harmonics", At(s_harmonics), "--output-dir", out.string(), "--office", "builtin"}).err, "");
}

TEST_F(ExportCommandTest, OutputFolderThatCannotBeMadeIsAFailure)
{
    // A regular file used as the parent makes folder creation fail whatever rights the user has,
    // which a read-only folder would not do for root.
    const fs::path file = s_dir / "a file";
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // command runs.
    std::ofstream(file) << "x";
    const Result r = RunExport({"--harmonics", At(s_harmonics), "--output-dir", (file / "sub").string()});
    EXPECT_EQ(r.code, ExitFailure);
    EXPECT_THAT(r.err, HasSubstr("не удалось создать папку"));
    EXPECT_EQ(r.out, "");
}

} // namespace
} // namespace pelmatic::cli
