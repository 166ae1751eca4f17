// pelmatic-cli end to end: list and values on sample archives, their JSON read back, exit codes.

#include "archive/DeviceTime.h"
#include "archive/Payload.h"
#include "platform/Paths.h"
#include "archive/TempDir.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/RecordArg.h"
#include "sample/SampleArchive.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace pelmatic;
using nlohmann::json;
namespace sample = pelmatic::sample;

using testsupport::CliRun;

CliRun cli(const std::vector<std::string>& args) { return testsupport::RunCommand(args); }

// Gives the record time in the form the commands both print and accept, so one text serves as
// expected output and as an argument.
std::string timeText(std::uint32_t word)
{
    return cli::FormatRecordTime(archive::DecodeDeviceTime(word));
}

// The archives are built once for the suite and shared, so a test must not change them. Tests that
// need another file write it under a new name in the same folder.
class CliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new pelmatic::testing::TempDir;
        // The second number is the count of records of each kind: 6 here and 3 in the other
        // archive, hence the 9 entries of the merged lists.
        s_image = new sample::SampleImage(sample::BuildSampleImage({7, 6, false}));
        s_sample = s_dir->write("sample.IM2", s_image->Bytes);
        const auto other = sample::BuildSampleImage({8, 3, false});
        s_other = s_dir->write("other.IM2", other.Bytes);
        // A damaged copy: the record log runs into a header of length 1 after its first block.
        std::vector<unsigned char> damaged = s_image->Bytes;
        // PayloadOffset counts 32-bit words. The sum skips the 80 payload words and two more, and
        // the factor 4 turns words into bytes: an offset of 10 would give byte 4 * 92 = 368.
        const std::size_t header = 4 * (s_image->Harmonics[0].PayloadOffset + 80 + 1 + 1);
        damaged[header] = 0;
        damaged[header + 1] = 0;
        damaged[header + 2] = 0x40;
        s_damaged = s_dir->write("damaged.IM2", damaged);
    }
    static void TearDownTestSuite()
    {
        delete s_image;
        delete s_dir;
    }

    // These are plain pointers because gtest sets up and tears down a suite in static functions.
    // They are null until SetUpTestSuite has run.
    static pelmatic::testing::TempDir* s_dir;
    static sample::SampleImage* s_image;
    static std::string s_sample, s_other, s_damaged;
};

pelmatic::testing::TempDir* CliTest::s_dir = nullptr;
sample::SampleImage* CliTest::s_image = nullptr;
std::string CliTest::s_sample, CliTest::s_other, CliTest::s_damaged;

TEST_F(CliTest, ListJsonHoldsEveryFileAndBothListsInTimeOrder)
{
    const std::string missing = s_dir->path("missing.IM2");
    const CliRun run = cli({"list", "--json", s_sample, missing, s_other});
    // One unreadable file is enough for exit code 1, although the other two are listed in full.
    EXPECT_EQ(run.code, 1);
    // Parsing the whole of standard output also proves that no message is mixed into it; failures
    // go to standard error.
    const json doc = json::parse(run.out);
    ASSERT_EQ(doc.at("files").size(), 3u);
    // Files keep the order of the arguments, the failed one included. The extra parentheses keep
    // the macro from splitting the braces at their commas.
    EXPECT_EQ(doc["files"][0], (json{{"path", s_sample}, {"status", 0}}));
    EXPECT_EQ(doc["files"][1], (json{{"path", missing}, {"status", 2}}));
    EXPECT_EQ(doc["files"][2], (json{{"path", s_other}, {"status", 0}}));
    ASSERT_EQ(doc.at("voltage").size(), 9u);
    ASSERT_EQ(doc.at("harmonics").size(), 9u);
    std::vector<std::string> times;
    for (const auto& entry : doc["voltage"]) {
        times.push_back(entry.at("time").get<std::string>());
        EXPECT_TRUE(entry.at("path") == s_sample || entry.at("path") == s_other);
    }
    // The times are fixed in width and run from year to second, so sorting them as text is sorting
    // them by time.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // The merged list must still hold each voltage record of the first archive; the order check
    // alone would pass with records lost.
    for (const auto& record : s_image->Voltage)
        EXPECT_NE(std::find(times.begin(), times.end(), timeText(record.TimeWord)), times.end());
    EXPECT_NE(run.err.find(missing + ": Файл не найден."), std::string::npos);
}

TEST_F(CliTest, ListKeepsPathsAsGivenAndReportsArchiveStatusesUnsigned)
{
    const CliRun run = cli({"list", "--json", s_damaged});
    EXPECT_EQ(run.code, 1);
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["files"][0]["status"].get<std::uint64_t>(), 0xA0000005u);
    // The written text is checked too: a signed 32-bit status would appear as -1610612731, and a
    // floating-point one would carry a decimal point.
    EXPECT_EQ(doc["files"][0]["status"].dump(), "2684354565");
    EXPECT_EQ(doc["harmonics"].size(), 1u); // found before the damage
    EXPECT_NE(run.err.find(s_damaged + ": Неверный размер блока в архиве."), std::string::npos);
}

#ifndef _WIN32
TEST_F(CliTest, APathThatIsNotUtf8ComesBackFromJsonToTheCommands)
{
    // A name in Windows-1251 ("Архив"), as a copy from an old share keeps it.
    const std::string path = s_dir->write("\xC0\xF0\xF5\xE8\xE2 %.IM2", s_image->Bytes);
    const CliRun list = cli({"list", "--json", path});
    ASSERT_EQ(list.code, 0) << list.err;
    const json doc = json::parse(list.out);
    // JSON text must be UTF-8, so such a name travels in a separate key as an escaped ASCII form.
    const std::string given = doc.at("voltage").at(0).at("pathBytes");
    EXPECT_EQ(doc.at("files").at(0).at("pathBytes"), given);
    // Bytes outside ASCII become %XX, and the percent sign itself becomes %25, so decoding cannot
    // confuse the two. The space stays as it is.
    EXPECT_EQ(given, "bytes:" + s_dir->path("%C0%F0%F5%E8%E2 %25.IM2"));

    const std::string time = doc.at("voltage").at(0).at("time");
    // The escaped form goes back in as the archive argument exactly as the list gave it.
    const CliRun values = cli({"values", "--json", given, "--voltage", time});
    ASSERT_EQ(values.code, 0) << values.err;
    EXPECT_EQ(json::parse(values.out).at("values").size(), 9000u);
    // The output folder's name is not UTF-8 either, so the exported file's path must come back in
    // the escaped form as well.
    const std::filesystem::path out = s_dir->path("\xE2\xFB\xE3\xF0\xF3\xE7\xEA\xE0");
    std::filesystem::create_directory(out);
    // A record is named for export as archive@time, and the escaped path must work inside that
    // form too.
    const CliRun exported = cli({"export", "--json", "--voltage", given + "@" + time, "--output-dir", out.string()});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const json files = json::parse(exported.out);
    ASSERT_EQ(files.at("filesBytes").size(), 1u);
    // Decoding the reported path and looking for it on disk proves that it names the file really
    // written.
    EXPECT_TRUE(std::filesystem::exists(cli::PathFromArgument(files["filesBytes"][0].get<std::string>())));
}
#endif

#ifndef _WIN32
TEST_F(CliTest, WhatIsNotAnArchiveFileIsNamedForWhatItIs)
{
    const std::string folder = s_dir->path("папка.IM2");
    std::filesystem::create_directory(folder);
    const std::string socket = s_dir->path("s.IM2");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // Binding is what creates the socket's entry in the folder, and closing the descriptor
    // afterwards does not remove it.
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);
    const CliRun list = cli({"list", folder, socket});
    EXPECT_EQ(list.code, 1);
    EXPECT_NE(list.err.find(folder + ": Это папка, а не файл архива."), std::string::npos) << list.err;
    EXPECT_NE(list.err.find(socket + ": Это сокет, а не файл архива."), std::string::npos) << list.err;
    // The time has to be well formed, or the command would stop at a usage error before it looked
    // at the socket.
    const CliRun values = cli({"values", socket, "--voltage", "2006-06-16 09:00:30"});
    EXPECT_NE(values.err.find(socket + ": Это сокет, а не файл архива."), std::string::npos) << values.err;
}
#endif

TEST_F(CliTest, EmptyArchivesAndRecordsBeforeTheDamageAreNamed)
{
    // A builder finished without a block gives a readable archive with no records, which is a
    // success with a note on standard error.
    const std::string empty = s_dir->write("пустой.im2", sample::ImageBuilder(sample::ImageWords).finish());
    const CliRun listed = cli({"list", empty});
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(listed.err, empty + ": в архиве нет записей\n");

    // The first harmonics record is listed from the damaged copy; extracting it meets the damage after it.
    const std::string time = timeText(s_image->Harmonics[0].TimeWord);
    const CliRun exported =
        cli({"export", "--harmonics", s_damaged + "@" + time, "--output-dir", s_dir->path("export-damaged")});
    EXPECT_EQ(exported.code, 1);
    EXPECT_NE(exported.err.find(s_damaged + ": Неверный размер блока в архиве после записи " + time +
                                "; запись не извлечь."),
              std::string::npos)
        << exported.err;
    // Standard output stays empty because no file was exported.
    EXPECT_EQ(exported.out, "");
}

TEST_F(CliTest, ListHumanOutputShowsTwoTablesThenFailures)
{
    const CliRun run = cli({"list", s_sample, s_dir->path("gone.IM2")});
    EXPECT_EQ(run.code, 1);
    const auto voltage = run.out.find("Колебания напряжения (6)");
    const auto harmonics = run.out.find("Гармоники тока (6)");
    ASSERT_NE(voltage, std::string::npos);
    ASSERT_NE(harmonics, std::string::npos);
    // Both headings carry their record counts, and voltage comes before harmonics.
    EXPECT_LT(voltage, harmonics);
    EXPECT_NE(run.out.find(timeText(s_image->Voltage[0].TimeWord) + "  " + s_sample), std::string::npos);
    EXPECT_EQ(run.err, s_dir->path("gone.IM2") + ": Файл не найден.\n");
    // The same archive without the missing one gives 0, so the 1 above came from the missing file.
    EXPECT_EQ(cli({"list", s_sample}).code, 0);
}

TEST_F(CliTest, ValuesJsonGivesTheValuesWrittenBitForBit)
{
    const auto& v = s_image->Voltage[2];
    const CliRun run = cli({"values", "--json", s_sample, "--voltage", timeText(v.TimeWord)});
    EXPECT_EQ(run.code, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc.at("status"), 0);
    // The doubles are compared without a tolerance, so the JSON must carry enough digits to
    // restore each value exactly.
    EXPECT_EQ(doc.at("values").get<std::vector<double>>(), v.Values);
    // A single record goes under "values"; the keys "voltage" and "harmonics" appear when both are
    // asked for.
    EXPECT_FALSE(doc.contains("voltage"));
}

TEST_F(CliTest, ValuesJsonWithBothRecords)
{
    const auto& v = s_image->Voltage[0];
    const auto& h = s_image->Harmonics[4];
    // One option stands before the archive with "=", the other after it with a separate value, so
    // both spellings and any mix with the archive name are exercised.
    const CliRun run = cli({"values", "--json", "--harmonics=" + timeText(h.TimeWord), s_sample, "--voltage",
                         timeText(v.TimeWord)});
    EXPECT_EQ(run.code, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc.at("voltage").get<std::vector<double>>(), v.Values);
    const auto harmonics = doc.at("harmonics").get<std::vector<double>>();
    // The block stores 80 components for 40 harmonics, and the first harmonic pairs component 0
    // with component 40.
    ASSERT_EQ(harmonics.size(), 40u);
    // The amplitude is the root of the sum of squares, and dividing by the root of 2 gives the
    // effective value: components 3 and 4 give 5, then about 3.54. The equality below is exact, so
    // the order of operations matters.
    const double fundamental = std::sqrt(h.Values[0] * h.Values[0] + h.Values[40] * h.Values[40]);
    EXPECT_EQ(harmonics[0], fundamental / std::sqrt(2.0));
    EXPECT_FALSE(doc.contains("values"));
}

TEST_F(CliTest, ValuesOfARecordNotFoundIsAnEmptyArray)
{
    const auto& v = s_image->Voltage[0];
    const CliRun run = cli({"values", "--json", s_sample, "--voltage", timeText(v.TimeWord), "--harmonics",
                         "2001-01-01 00:00:00"});
    EXPECT_EQ(run.code, 1);
    const json doc = json::parse(run.out);
    // The status tells how reading the archive went, and that succeeded. The missing record shows
    // in the exit code, the empty array and the message.
    EXPECT_EQ(doc.at("status"), 0);
    EXPECT_EQ(doc.at("voltage").size(), 9000u);
    EXPECT_EQ(doc.at("harmonics"), json::array());
    EXPECT_NE(run.err.find("не найдена"), std::string::npos);
}

TEST_F(CliTest, ValuesOfAFailedReadCarryTheStatusAndNoValues)
{
    const CliRun missing = cli({"values", "--json", s_dir->path("gone.IM2"), "--voltage", "2006-06-15 13:45:30"});
    EXPECT_EQ(missing.code, 1);
    // A failed read still gives the key of the requested record, with an empty array, so a reader
    // of the JSON finds the same shape as after a success.
    EXPECT_EQ(json::parse(missing.out), (json{{"status", 2}, {"values", json::array()}}));
    // An empty archive argument is a file that cannot be opened, not a record that was not found.
    const CliRun empty = cli({"values", "--json", "", "--voltage", "2006-06-15 13:45:30", "--harmonics",
                              "2006-06-15 13:45:30"});
    EXPECT_EQ(empty.code, 1);
#ifdef _WIN32
    const int emptyStatus = 3; // Windows finds no path in an empty name
#else
    const int emptyStatus = 2;
#endif
    // Two records were asked for, so both keys are present and empty, and the status is that of a
    // failed open.
    EXPECT_EQ(json::parse(empty.out),
              (json{{"status", emptyStatus}, {"voltage", json::array()}, {"harmonics", json::array()}}));

    const auto& h = s_image->Harmonics[0];
    // This record stands before the damage and is listed, yet asking for its values fails with the
    // archive's status and gives none of them.
    const CliRun damaged = cli({"values", "--json", s_damaged, "--harmonics", timeText(h.TimeWord)});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_EQ(json::parse(damaged.out), (json{{"status", 0xA0000005u}, {"values", json::array()}}));
    EXPECT_NE(damaged.err.find("Неверный размер блока в архиве."), std::string::npos);
}

TEST_F(CliTest, NonFiniteValuesAreNamedStrings)
{
    // The word 0x80000000 is read as zero, so setting the second component to 0 makes it the one
    // harmonic that is not zero.
    std::vector<std::uint32_t> components(80, 0x80000000u); // zero fundamental
    components[1] = 0;
    const std::uint32_t time = sample::EncodeDeviceTime(2006, 6, 15, 13, 45, 30);
    const std::string path =
        s_dir->write("zero.IM2", sample::ImageBuilder(sample::ImageWords).block(time, 111, components).finish());
    const CliRun run = cli({"values", "--json", path, "--harmonics", "2006-06-15 13:45:30"});
    EXPECT_EQ(run.code, 0);
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["values"][0], 0.0);
    // Harmonics after the first are relative to the fundamental: a non-zero value over zero is
    // infinite, and zero over zero is not a number. JSON has no numbers for these, hence the
    // strings.
    EXPECT_EQ(doc["values"][1], "inf");
    EXPECT_EQ(doc["values"][2], "nan");
}

TEST_F(CliTest, ValuesHumanOutput)
{
    const auto& h = s_image->Harmonics[1];
    const CliRun run = cli({"values", s_sample, "--harmonics", timeText(h.TimeWord)});
    EXPECT_EQ(run.code, 0);
    // A reverse search limited to position 0 finds the text there or nowhere, so this asks whether
    // the output starts with the heading.
    EXPECT_EQ(run.out.rfind("Гармоники тока, " + timeText(h.TimeWord) + ", " + s_sample + "\n", 0), 0u);
    EXPECT_NE(run.out.find("I1 = "), std::string::npos);
    // The row of harmonic 40 shows that the table runs to its end.
    EXPECT_NE(run.out.find("\n  40\t"), std::string::npos);
}

// One parser per setting: evaluate and protocol refuse the same texts with the same message.
TEST(CliUsageTest, EvaluateAndProtocolRefuseASettingAlike)
{
    // Each row is a set of options with one value to be refused. The two commands take different
    // input options, so the rows hold just what they share.
    const std::vector<std::vector<std::string>> settings = {
        {"--class", "C", "--power-factor", "-3"}, {"--class", "C", "--power-factor", "250"},
        {"--stationarity", "0"},                  {"--stationarity", "1.5"},
        {"--class", "E"},                         {"--power", "0"},
        {"--nominal-voltage", "99"},
        {"--designation-3-3", "IEC\t61000"},    {"--designation-3-2-legacy", "{{:OMRA_No}}"},
        {"--designation-3-2", std::string(121, 'x')},
    };
    // A text without a line break is returned whole, because the failed search gives the largest
    // length.
    const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    for (const auto& setting : settings) {
        std::vector<std::string> evaluate{"evaluate", "--harmonics-values", "h.json", "--voltage-values", "v.json"};
        std::vector<std::string> protocol{"protocol", "--harmonics", "h.xlsx", "--voltage", "v.xlsx", "-o", "p.docx"};
        evaluate.insert(evaluate.end(), setting.begin(), setting.end());
        protocol.insert(protocol.end(), setting.begin(), setting.end());
        const CliRun e = cli(evaluate);
        const CliRun p = cli(protocol);
        SCOPED_TRACE(setting.back());
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(p.code, 2);
        // Drops the command's prefix up to the first colon and space, so what remains can be
        // compared with the other command's refusal.
        const std::string refusal = firstLine(e.err).substr(firstLine(e.err).find(": ") + 2);
        EXPECT_FALSE(refusal.empty());
        EXPECT_EQ(firstLine(p.err), "pelmatic-cli protocol: " + refusal);
    }
}

struct UsageCase {
    std::vector<std::string> args;
    // A piece of the expected message, not the whole of it.
    const char* message;
};

TEST(CliUsageTest, UsageErrorsExitWithTwoAndSayWhatIsWrong)
{
    const UsageCase cases[] = {
        {{}, "usage: pelmatic-cli COMMAND"},
        {{"frobnicate"}, "неизвестная команда frobnicate"},
        {{"list"}, "не указан архив"},
        {{"list", "--xml", "a.IM2"}, "неизвестный параметр --xml"},
        {{"list", "--json=1", "a.IM2"}, "пишется без значения"},
        {{"values", "a.IM2"}, "укажите запись: --voltage TIME или --harmonics TIME"},
        {{"values", "--voltage", "2006-06-15 13:45:30"}, "не указан архив"},
        {{"values", "a.IM2", "b.IM2", "--voltage", "2006-06-15 13:45:30"}, "только один архив"},
        {{"values", "a.IM2", "--voltage", "15.06.2006"}, "YYYY-MM-DD hh:mm:ss"},
        {{"values", "a.IM2", "--voltage"}, "нужно значение"},
        {{"values", "a.IM2", "--harmonics", "2006-06-15 13:45:30", "--harmonics", "2006-06-15 13:45:31"},
         "указан дважды"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.code, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The search starts at the first line break, so the usage line that opens the answer to an
        // empty command line is allowed, while one further down is not. With no line break the
        // search finds nothing and the check passes.
        EXPECT_EQ(run.err.find("usage:", run.err.find('\n')), std::string::npos) << "an English line: " << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(CliUsageTest, HelpAndVersion)
{
    const CliRun overview = cli({"--help"});
    EXPECT_EQ(overview.code, 0);
    EXPECT_NE(overview.out.find("list"), std::string::npos);
    EXPECT_NE(overview.out.find("values"), std::string::npos);
    // Help is given for the option, for the help command, and even after an archive name. The
    // first element spells out its type because the element type cannot be deduced from bare
    // braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "--help"}, {"help", "list"}, {"list", "a.IM2", "-h"}}) {
        const CliRun help = cli(args);
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.out.rfind("usage: pelmatic-cli list", 0), 0u);
    }
    const CliRun valuesHelp = cli({"values", "--help"});
    EXPECT_EQ(valuesHelp.out.rfind("usage: pelmatic-cli values", 0), 0u);
    const CliRun version = cli({"--version"});
    EXPECT_EQ(version.code, 0);
    // The version that follows the name is left open, so a new release does not break the test.
    EXPECT_EQ(version.out.rfind("pelmatic-cli ", 0), 0u);
    // After "--" everything is an archive name, even "--help".
    EXPECT_EQ(cli({"list", "--json", "--", "--help"}).code, 1);
}

TEST(CliProgramTest, TheProgramGivesTheSameExitCodes)
{
#ifdef _WIN32
    // cmd.exe quoting; system() gives the exit code as it is
    const auto status = [](const std::string& args) {
        const std::string cli = (pelmatic::platform::RunningProgram().parent_path() / "pelmatic-cli.exe").string();
        // The outer pair of quotes is for cmd.exe, which strips the first and last quote of such a
        // line and would otherwise break the quoted program path.
        return std::system(("\"\"" + cli + "\" " + args + " >NUL 2>&1\"").c_str());
    };
#else
    const auto status = [](const std::string& args) {
        // The single quotes keep a program path with spaces in one piece, and the output is thrown
        // away because the exit code is what counts.
        const int raw = std::system((std::string("'") + PELMATIC_CLI_PATH + "' " + args + " >/dev/null 2>&1").c_str());
        // On POSIX systems system() returns a wait status, not the exit code. A program ended by a
        // signal gives -1, which matches none of the expected codes.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
#endif
    EXPECT_EQ(status("--version"), 0);
    // Code 1 means that an archive could not be read, and code 2 below that the command line
    // itself is wrong.
    EXPECT_EQ(status("list /nonexistent/a.IM2"), 1);
    EXPECT_EQ(status("list"), 2);
}

} // namespace
