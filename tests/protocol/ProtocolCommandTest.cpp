// pelmatic-cli protocol in process: the settings checks of the settings dialog, the output file rules,
// the exit codes, and a protocol written from archive records and from data workbooks.

#include "archive/Catalogue.h"
#include "platform/FilePublish.h"
#include "platform/Paths.h"
#include "archive/Extraction.h"
#include "cli/Command.h"
#include "cli/RecordArg.h"
#include "ooxml/package/Package.h"
#include "protocol/LongDate.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "SampleArchive.h"
#include "support/ColumnBooks.h"
#include "support/CliRun.h"
#include "support/FileSizeLimit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <tuple>
#include <sstream>
#include <unistd.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#endif

namespace pelmatic::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using Result = testsupport::CliRun;

/// Runs `protocol` by the legacy method unless `args` name one: these tests were written for it (the
/// in-force method is the default) and keep checking it. The templates are the shipped ones unless
/// `args` name others.
Result RunProtocol(std::vector<std::string> args)
{
    // Matches by prefix, so a spelling such as --norms=current would count as given too. The
    // lambda holds args by reference and therefore sees what has been appended between its two
    // calls.
    const auto names = [&args](const char* option) {
        return std::any_of(args.begin(), args.end(), [option](const std::string& a) { return a.starts_with(option); });
    };
    // The default is added only when the caller gave none, so that a test's own choice is the only
    // one on the command line; a repeated option can be an error, as the --harmonics case of the
    // settings test shows.
    if (!names("--norms")) {
        args.push_back("--norms");
        args.push_back("legacy");
    }
    if (!names("--templates")) {
        args.push_back("--templates");
        args.push_back(PELMATIC_TEST_TEMPLATES);
    }
    // The command name goes in front last, so callers pass options only and the appended defaults
    // still end up behind it.
    args.insert(args.begin(), "protocol");
    return testsupport::RunCommand(args);
}

/// The text of the main story of a written protocol, tags stripped.
std::string DocumentText(const fs::path& docx)
{
    // Only tags are dropped. Entities such as &amp; stay as they are in the XML, and nothing is
    // put in place of a paragraph or cell border, so neighbouring texts run together: expected
    // strings such as "к. 12Дата испытаний" rely on that.
    const std::string xml = ooxml::Package::Open(docx).Read("word/document.xml");
    std::string text;
    bool inTag = false;
    for (const char c : xml) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    return text;
}

/// The page headers of a written protocol, as XML.
std::string Headers(const fs::path& docx)
{
    // The parts are joined in the order the package lists them and keep their tags and entities,
    // so a value with special characters has to be looked up in its escaped form.
    const auto package = ooxml::Package::Open(docx);
    std::string headers;
    for (const auto& part : package.PartNames())
        if (part.starts_with("word/header"))
            headers += package.Read(part);
    return headers;
}

// The suite shares one generated archive and the values extracted from it, made once and treated
// as read-only. Each test gets an empty folder of its own in out, so checks such as "nothing was
// written" can look at the whole folder.
class ProtocolCommandTest : public ::testing::Test {
protected:
    // The order matters: the archive file has to exist before the catalogue reads it, and the
    // record references come from the catalogue before their values can be extracted.
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run side by side out of each other's folder,
        // which matters because the end of the suite deletes the whole tree.
        s_dir = fs::temp_directory_path() / ("pelmatic-cli-protocol-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        s_archive = (s_dir / pelmatic::platform::PathFromUtf8("архив.IM2")).string();
        // The seed and the number of records are fixed here; the tests take their records from
        // this one image. The extension is in capitals on purpose, since a later test opens a copy
        // with a small-letter extension.
        ASSERT_EQ(sample::WriteFileAtomically(s_archive, sample::BuildSampleImage({.Seed = 5, .Records = 3}).Bytes), "");
        archive::RecordCatalogue catalogue;
        ASSERT_EQ(catalogue.ReadFile(s_archive), archive::StatusOk);
        // at() throws on an empty catalogue, so a sample without a voltage or harmonics record
        // stops here instead of handing out an invalid reference.
        s_voltage = catalogue.Voltage().at(0);
        s_harmonics = catalogue.Harmonics().at(0);
        // The plain numbers of both records are kept so that tests can write the same data as
        // workbooks and compare the two ways in, or compute an expected mean.
        ASSERT_EQ(
            archive::ExtractSelectedRecords(s_voltage, s_harmonics, &s_voltageValues, &s_harmonicValues),
            archive::StatusOk);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    void SetUp() override
    {
        // The folder is named after the running test and emptied first, so files left by an
        // interrupted run with the same process id cannot satisfy or spoil a check.
        out = s_dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(out);
        fs::create_directories(out);
    }

    // Builds the record argument of the command line, the archive path and the record time joined
    // by @. FormatRecordTime supplies the time, so the tests do not spell its format themselves.
    static std::string At(const archive::RecordRef& record) { return record.Path + "@" + FormatRecordTime(record.Time); }

    /// Writes `values` as a one-column CSV workbook.
    fs::path Csv(const std::string& name, const std::vector<double>& values) const
    {
        const fs::path path = out / pelmatic::platform::PathFromUtf8(name);
        std::ofstream file(path);
        for (double v : values) {
            char text[40];
            // Seventeen significant digits bring a double back exactly when it is read, which the
            // comparison of archive and workbook protocols needs. The longest such text, for
            // example -1.7976931348623157e+308, has 24 characters and fits the buffer. The decimal
            // mark is that of the process locale, so this relies on the C numeric locale.
            std::snprintf(text, sizeof text, "%.17g", v);
            file << text << '\n';
        }
        // The stream is closed when the function returns, so the numbers are on disk before a
        // caller hands the path to a command.
        return path;
    }

    // These belong to the suite and outlive each test. A test that needs another path or time
    // copies the reference and changes the copy, because a change made here would reach the tests
    // that run later.
    static inline fs::path s_dir;
    static inline std::string s_archive;
    static inline archive::RecordRef s_voltage, s_harmonics;
    static inline std::vector<double> s_voltageValues, s_harmonicValues;
    fs::path out;
};

// Each row is one refused command line. A refusal of this kind means the usage exit code, the
// reason on the error stream and nothing on the output stream, unlike unreadable data, which ends
// with the general failure code.
TEST_F(ProtocolCommandTest, SettingsAreCheckedAsTheDialogChecksThem)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string harmonics = At(s_harmonics);
    // Ranges are tried just outside their ends: 0 and 26 for a stationarity of 1 to 25, -0.1 and
    // 100.5 for a power factor of 0 to 100. The message is matched as a part of the output, so a
    // row may hold only its telling beginning.
    const Case cases[] = {
        {{}, "нет данных для протокола"},
        {{"--harmonics", harmonics, "--stationarity", "0"}, "--stationarity: нужно целое число от 1 до 25"},
        {{"--harmonics", harmonics, "--stationarity", "26"}, "--stationarity: нужно целое число от 1 до 25"},
        {{"--harmonics", harmonics, "--stationarity", "1.5"}, "--stationarity: нужно целое число от 1 до 25"},
        {{"--harmonics", harmonics, "--power-factor", "100.5"}, "--power-factor: нужно число от 0 до 100"},
        {{"--harmonics", harmonics, "--power-factor", "-0.1"}, "--power-factor: нужно число от 0 до 100"},
        {{"--harmonics", harmonics, "--power-factor", "0,9,5"}, "--power-factor: нужно число от 0 до 100"},
        {{"--harmonics", harmonics, "--meter", "12345"}, "--meter: не больше 4 цифр"},
        {{"--harmonics", harmonics, "--meter", "12a"}, "--meter: только цифры"},
        {{"--harmonics", harmonics, "--class", "E"}, "--class: класс A, B, C или D"},
        {{"--harmonics", harmonics, "--harmonics", harmonics}, "--harmonics указан дважды"},
        {{"--harmonics", s_archive}, "--harmonics: "},
        {{"--voltage", (s_dir / "a.im2").string() + "@16.06.2006"}, "--voltage: время записи нужно в виде"},
        {{"--harmonics", harmonics, "--unknown"}, "неизвестный параметр --unknown"},
        {{"--harmonics", harmonics, "extra"}, "лишний аргумент \"extra\""},
        {{"--harmonics", harmonics, "--norms", "new"}, "--norms: метод legacy или current, а не"},
        {{"--harmonics", harmonics, "--norms", "current", "--class", "D"}, "нужна заявленная активная мощность P"},
        {{"--harmonics", harmonics, "--norms", "current", "--class", "D", "--power", "700"},
         "класс D применяется при мощности не более 600 Вт"},
        {{"--harmonics", harmonics, "--class", "C"}, "--power-factor: Для класса C нужен коэффициент мощности λ"},
        {{"--harmonics", harmonics, "--class", "C", "--norms", "current", "--power", "25.5"},
         "--power-factor: Для класса C нужен коэффициент мощности λ"},
        {{"--harmonics", harmonics, "--dmax-limit", "5"}, "--dmax-limit: 4, 6 или 7 (%), а не"},
        {{"--harmonics", harmonics, "--office", "word"}, "--office: builtin или system"},
        {{"--harmonics", harmonics, "--rated-voltage", "0.5"}, "--rated-voltage: Номинальное напряжение, В: введите число от 1 до 1000"},
        {{"--harmonics", harmonics, "--rated-power", "150 Вт"}, "--rated-power: Номинальная мощность, Вт: введите число"},
        {{"--harmonics", harmonics, "--rated-current", "1e9"}, "--rated-current: Номинальный ток, А"},
        {{"--harmonics", harmonics, "--harmonics-uncertainty", "50.5"}, "--harmonics-uncertainty: Неопределённость"},
        {{"--harmonics", harmonics, "--voltage-uncertainty", "-1"}, "--voltage-uncertainty: Неопределённость"},
        {{"--harmonics", harmonics, "--coverage", "3.5"}, "--coverage: Коэффициент охвата k: введите число от 1 до 3"},
        {{"--harmonics", harmonics, "--decision-rule", "strict"}, "--decision-rule: simple или guarded, а не"},
        {{"--harmonics", harmonics, "--declared-by", "lab"}, "--declared-by: manufacturer или test, а не"},
        // Guarded acceptance needs the uncertainty of each section the protocol holds.
        {{"--harmonics", harmonics, "--decision-rule", "guarded", "--voltage-uncertainty", "4"},
         "--harmonics-uncertainty: Для правила принятия решения с учётом неопределённости"},
        {{"--voltage", At(s_voltage), "--decision-rule", "guarded", "--harmonics-uncertainty", "4"},
         "--voltage-uncertainty: Для правила принятия решения с учётом неопределённости"},
        {{"--harmonics", harmonics, "--office", "system", "-o", (out / "p.docx").string()},
         "-o нельзя вместе с --office system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = RunProtocol(c.args);
        EXPECT_EQ(r.code, ExitUsage);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // A successful run prints the document's path on this stream, so anything here after a
        // refusal would look like a file name to a calling script.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(fs::is_empty(out)) << "nothing written";
}

TEST_F(ProtocolCommandTest, ArchiveAtTimeNamesAnArchiveInAnyLetterCase)
{
    // The sample is stored with the extension .IM2 and this copy ends in .im2. Only the path of
    // the reference changes, so the record time still names a record inside the copy.
    const fs::path lower = out / pelmatic::platform::PathFromUtf8("копия.im2");
    fs::copy_file(pelmatic::platform::PathFromUtf8(s_archive), lower);
    archive::RecordRef record = s_harmonics;
    record.Path = lower.string();
    const fs::path file = out / pelmatic::platform::PathFromUtf8("протокол.docx");
    const Result r = RunProtocol({"--harmonics", At(record), "-o", file.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    // An unreplaced placeholder would show its opening braces in the text; several tests use this
    // check as the sign that the template was filled in completely.
    EXPECT_THAT(DocumentText(file), Not(HasSubstr("{{:OMRA_")));
}

TEST_F(ProtocolCommandTest, LimitsOfTheDialogAreAccepted)
{
    const fs::path file = out / pelmatic::platform::PathFromUtf8("предел.docx");
    // The upper ends of the ranges are accepted: stationarity 25, power factor 100 and a meter
    // number of four digits. The class is given as a small c, so its letter case does not matter.
    const Result r = RunProtocol({"--voltage", At(s_voltage), "--harmonics", At(s_harmonics), "--stationarity", "25",
                                  "--power-factor", "100", "--meter", "0042", "--class", "c", "--number", "1", "-o",
                                  file.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    // The output is exactly the path and a line feed. The error stream is empty because a number
    // is given; a protocol without one is written with a warning.
    EXPECT_EQ(r.out, file.string() + "\n");
    EXPECT_EQ(r.err, "");
    const std::string text = DocumentText(file);
    // The leading zeros survive, so the meter number is handled as text and not as the value 42.
    EXPECT_THAT(text, HasSubstr("0042"));
    EXPECT_THAT(text, Not(HasSubstr("{{:OMRA_")));
    // The lower end of the stationarity range, 1, is accepted as well; together with 0 and 26 in
    // the settings test this pins both borders.
    EXPECT_EQ(RunProtocol({"--harmonics", At(s_harmonics), "--stationarity", "1", "-o", (out / "1.docx").string()}).code,
              ExitSuccess);
}

TEST_F(ProtocolCommandTest, SettingsReachTheDocument)
{
    const fs::path file = out / pelmatic::platform::PathFromUtf8("протокол.docx");
    // The number holds characters that are special in XML. Copied in raw they would break the
    // header part; the escaped form is looked for below.
    const Result r = RunProtocol({"--harmonics", At(s_harmonics), "--number", "12/7 <&>", "--date", "1 марта 2027 г.",
                                  "--meter", "7", "--chief-name", "Петров П. П.", "--device-type", "ИБП-3000",
                                  "--device-mode", "номинальный", "--class", "D", "-o", file.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    const std::string text = DocumentText(file);
    // "не задано" is the text printed for a setting left out of the command line, so one run
    // checks given values and a missing one together.
    for (const char* value : {"Петров П. П.", "ИБП-3000", "номинальный", "не задано", "ПРОЙДЕН"})
        EXPECT_THAT(text, HasSubstr(value));
    EXPECT_THAT(text, Not(HasSubstr("{{:OMRA_")));
    // The header holds the number and the date, XML-escaped in the part.
    const std::string headers = Headers(file);
    EXPECT_THAT(headers, HasSubstr("12/7 &lt;&amp;&gt;"));
    EXPECT_THAT(headers, HasSubstr("1 марта 2027 г."));
}

// Tables and figures have separate counters that run through the whole document. One table stands
// first whatever the sections are; the voltage section then adds a figure and a table, the
// harmonics section a table and a figure. With both sections that gives tables 1 to 3 and figures
// 1 and 2.
TEST_F(ProtocolCommandTest, CaptionsAreNumberedThroughTheDocumentAsTheSectionsStand)
{
    // Collects the captions in document order as one string, so a single comparison checks kind,
    // number and sequence. The words are alternatives and not a bracket set, because std::regex
    // works on single bytes here and a Cyrillic letter takes two in UTF-8.
    const auto captions = [](const std::string& text) {
        std::string found;
        const std::regex caption("(Рисунок|Таблица) [0-9]+ —");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), caption); it != std::sregex_iterator(); ++it)
            found += it->str() + " ";
        return found;
    };
    const struct {
        std::vector<std::string> sections;
        const char* captions;
    } cases[] = {
        {{"--voltage", At(s_voltage), "--harmonics", At(s_harmonics)},
         "Таблица 1 — Рисунок 1 — Таблица 2 — Таблица 3 — Рисунок 2 — "},
        {{"--harmonics", At(s_harmonics)}, "Таблица 1 — Таблица 2 — Рисунок 1 — "},
        {{"--voltage", At(s_voltage)}, "Таблица 1 — Рисунок 1 — Таблица 2 — "},
    };
    for (const auto& c : cases) {
        const fs::path file = out / "captions.docx";
        std::vector<std::string> args = c.sections;
        // The cases write to the same name one after another; without --force the second would be
        // refused because the file is already there.
        args.insert(args.end(), {"-o", file.string(), "--force"});
        const Result r = RunProtocol(args);
        ASSERT_EQ(r.code, ExitSuccess) << r.err;
        EXPECT_EQ(captions(DocumentText(file)), c.captions);
    }
}

TEST_F(ProtocolCommandTest, WhoAndWhatWasTestedReachTheDocumentOrLeaveLines)
{
    // Every identification setting on the page; NBSP stands between a number and its unit.
    const std::string nbsp = "\u00A0";
    const fs::path full = out / "full.docx";
    // Only a harmonics record is given, so only the uncertainty of harmonic currents may appear.
    // The rated current is typed with a point and expected with a comma, 0.65 becoming 0,65.
    const Result r = RunProtocol(
        {"--harmonics", At(s_harmonics), "--number", "7", "--lab-name", "ИЛ «ЭМС-Тест»", "--lab-address",
         "г. Томск, ул. Ленина, 1", "--lab-accreditation", "RA.RU.21АБ01", "--customer-name", "ООО «Заказчик»",
         "--customer-address", "г. Омск, ул. Мира, 5", "--device-name", "Блок питания", "--manufacturer", "АО «Завод»",
         "--serial-number", "SN-778", "--rated-voltage", "230", "--rated-power", "150", "--rated-current", "0.65",
         "--receipt-date", "3 мая 2026 г.", "--test-place", "к. 12", "--meter-certificate", "С-11/2025",
         "--meter-valid-until", "10 ноября 2026 г.", "--harmonics-uncertainty", "5", "--coverage", "2",
         "--chief-post", "ведущий инженер", "-o", full.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    EXPECT_EQ(r.err, "") << "a protocol with its number is written without a warning";
    const std::string text = DocumentText(full);
    // Some expected texts span two cells or paragraphs, since the extracted text has no
    // separators. The test date is not a setting: it is taken from the time of the harmonics
    // record.
    for (const std::string& value : std::vector<std::string>{
             "ИЛ «ЭМС-Тест»", "г. Томск, ул. Ленина, 1", "Аттестат аккредитации № RA.RU.21АБ01", "ООО «Заказчик»; г. Омск, ул. Мира, 5",
          "Блок питания", "АО «Завод»", "SN-778", "напряжение 230" + nbsp + "В; мощность 150" + nbsp + "Вт; ток 0,65" + nbsp + "А",
          "3 мая 2026 г.", "Место испытаний: к. 12Дата испытаний", "свидетельство о поверке № С-11/2025, действительно до 10 ноября 2026 г.",
          "коэффициент охвата k = 2): токов гармоник ±" + nbsp + "5" + nbsp + "%.", "Испытания провёл: ведущий инженер",
          "Дата испытаний: " + protocol::RussianLongDate(s_harmonics.Time.wYear, s_harmonics.Time.wMonth, s_harmonics.Time.wDay)})
        EXPECT_THAT(text, HasSubstr(value));
    EXPECT_THAT(Headers(full), HasSubstr("ИЛ «ЭМС-Тест»"));

    // None of them: a line to write on in each place, the ratings not given left out, never the standards'
    // 16 A scope in their place; the missing number is warned about and keeps its line.
    const fs::path none = out / "none.docx";
    // The voltage comes from a CSV file, which holds no recording time, so the test date also
    // becomes a line to write on. In the archive case above the same place was filled from the
    // record.
    const Result bare = RunProtocol({"--voltage", Csv("напряжение.csv", s_voltageValues).string(), "-o", none.string()});
    // A missing number is a warning only: the command still succeeds and the document is written.
    ASSERT_EQ(bare.code, ExitSuccess) << bare.err;
    EXPECT_THAT(bare.err, HasSubstr("номер протокола не задан"));
    const std::string blank = DocumentText(none);
    EXPECT_THAT(blank, Not(HasSubstr("{{:OMRA_")));
    // Eight underscores mark a place to fill in by hand. Of the ratings only the voltage keeps
    // such a line when none is given.
    for (const std::string& value : std::vector<std::string>{
             "Заказчик________; ________", "Изготовитель________", "Заводской номер________",
          "Номинальные параметрынапряжение ________" + nbsp + "В", "Дата получения образца________",
          "Место испытаний: ________Дата испытаний: ________Температура", "свидетельство о поверке № ________, действительно до ________",
          "dc, dmax и Tmax ±" + nbsp + "________" + nbsp + "%.", "Испытания провёл: ________ ", "Аттестат аккредитации № ________"})
        EXPECT_THAT(blank, HasSubstr(value));
    // The supply voltage is the voltage record's mean.
    double sum = 0.0;
    // The mean is recomputed from the values that were written to the file, then formatted with
    // the program's own two-decimal printing, so the comparison does not depend on a rounded
    // literal.
    for (const double v : s_voltageValues)
        sum += v;
    EXPECT_THAT(blank, HasSubstr("напряжение питания " + protocol::PrintPercent(sum / s_voltageValues.size()) + nbsp +
                                 "В (среднее по записи напряжения)"));
    // Power and current ratings that were not given are left out altogether instead of getting a
    // line, and a document without a harmonics section says nothing about harmonic currents.
    for (const char* absent : {"мощность ________", "; ток", "Потребляемый ток", "токов гармоник"})
        EXPECT_THAT(blank, Not(HasSubstr(absent)));
    EXPECT_THAT(Headers(none), HasSubstr("Протокол № ________"));
}

// A text that reads like a placeholder is printed as it was given, never filled in by a later one.
TEST_F(ProtocolCommandTest, ATextThatLooksLikeAPlaceholderIsPrintedNotFilledIn)
{
    const fs::path file = out / "placeholders.docx";
    // Two values look like placeholders, and one of them names the manufacturer's, which has a
    // value in the same run. If filled-in text were scanned again, the manufacturer would appear
    // in the customer's place.
    const Result r = RunProtocol({"--harmonics", At(s_harmonics), "--number", "7", "--customer-name", "{{:OMRA_DEV_MAKER}}",
                                  "--manufacturer", "АО «Завод»", "--device-type", "{{:OMRA_No}}", "-o", file.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    const std::string text = DocumentText(file);
    const std::string j = "\u2060";
    // U+2060, the invisible word joiner, is expected before each of the two opening braces. A
    // reader sees the text as it was typed, but the two braces no longer stand side by side, so it
    // cannot match a placeholder.
    EXPECT_THAT(text, HasSubstr("Заказчик" + j + "{" + j + "{:OMRA_DEV_MAKER}}; "));
    EXPECT_THAT(text, HasSubstr(j + "{" + j + "{:OMRA_No}}"));
    EXPECT_THAT(text, Not(HasSubstr("ЗаказчикАО «Завод»")));
}

// The declared power may exceed the apparent power by a tenth at most. The protocol and evaluate
// commands get the same settings and have to agree on each row, so the rule cannot change in one
// of them alone.
TEST_F(ProtocolCommandTest, DeclaredPowerBeyondTheRecordsApparentPowerIsRefused)
{
    // I1 = 2 A without harmonics: S = 230 V × 2 A = 460 VA, and 1.1 × S = 506.00000000000006 W.
    std::vector<double> harmonics(40, 0.0);
    // The first value is the fundamental in amperes and the rest are ratios to it, so zeros mean a
    // pure 2 A current.
    harmonics[0] = 2.0;
    const std::string book = Csv("гармоники.csv", harmonics).string();
    struct Case {
        std::vector<std::string> settings;
        bool refused;
    };
    // 506 W lies just under the computed bound and passes, 506.0001 W does not. With a nominal
    // voltage of 240 V the bound is 1.1 × 480 = 528 W, and the same power is accepted again.
    const Case cases[] = {
        {{"--class", "D", "--power", "506"}, false},
        {{"--class", "D", "--power", "506.0001"}, true},
        {{"--class", "C", "--power-factor", "0.9", "--power", "506.0001"}, true},
        {{"--class", "C", "--power-factor", "0.9", "--power", "300"}, false},
        {{"--class", "D", "--power", "506.0001", "--nominal-voltage", "240"}, false}, // S = 480 VA at 240 V
        {{"--class", "A", "--power", "5000"}, false}, // classes A and B do not use P
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.settings));
        std::vector<std::string> args = {"--harmonics", book, "--norms", "current", "--number", "1"};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        const fs::path docx = out / "p.docx";
        std::vector<std::string> protocolArgs = args;
        protocolArgs.insert(protocolArgs.end(), {"-o", docx.string(), "--force"});
        const Result r = RunProtocol(protocolArgs);
        // Turns the protocol's arguments into those of evaluate: the first two entries of args,
        // the harmonics option and its file, are skipped here and put in again after --json, and
        // the number with its value is cut out. The result is evaluate --json --harmonics book
        // --norms current and the settings of the row.
        std::vector<std::string> evaluateArgs = {"evaluate", "--json"};
        evaluateArgs.insert(evaluateArgs.end(), args.begin() + 2, args.end());
        evaluateArgs.insert(evaluateArgs.begin() + 2, {"--harmonics", book});
        evaluateArgs.erase(std::find(evaluateArgs.begin(), evaluateArgs.end(), "--number"),
                           std::find(evaluateArgs.begin(), evaluateArgs.end(), "--number") + 2);
        // The views point into the strings of evaluateArgs, so that vector must not change or go
        // away until RunCli has returned. For this reason the insertions and the erase come first.
        const std::vector<std::string_view> views(evaluateArgs.begin(), evaluateArgs.end());
        std::ostringstream evaluateOut, evaluateErr;
        CommandIo io{evaluateOut, evaluateErr};
        const int evaluated = RunCli(views, io);
        if (c.refused) {
            // The same three facts are checked for both commands: exit code, empty output and the
            // reason on the error stream.
            for (const auto& [code, text, err] : {std::tuple{r.code, r.out, r.err},
                                                  std::tuple{evaluated, evaluateOut.str(), evaluateErr.str()}}) {
                EXPECT_EQ(code, ExitUsage);
                EXPECT_EQ(text, "");
                // The message prints one decimal, so the refused 506.0001 W reads 506.0; the row
                // with 506 W shows that it is the unrounded power that is compared.
                EXPECT_THAT(err, HasSubstr("P = 506.0 Вт больше 1.1 × S"));
                EXPECT_THAT(err, HasSubstr("S = Un × I = 230.0 В × 2.000 А = 460.0 В·А"));
            }
            EXPECT_FALSE(fs::exists(docx));
        } else {
            EXPECT_EQ(r.code, ExitSuccess) << r.err;
            EXPECT_EQ(evaluated, ExitSuccess) << evaluateErr.str();
        }
        // Each row starts without a document. Otherwise the file of an accepted row would still be
        // there when the next, refused row checks that none was written.
        fs::remove(docx);
    }
}

TEST_F(ProtocolCommandTest, EverySectionStatesItsDecisionRuleAndGuardedAcceptanceReachesTheTables)
{
    // Order 3 at 2.0 A against 2.30 A and a step held at -3 % are within U = 50 % of their limits.
    std::vector<double> harmonics(40, 0.0);
    // The fundamental is 1 A, so the ratio 2.0 set for order 3 is also 2.0 A. The voltage falls
    // from 230 V to 223.1 V, which is 6.9 / 230 = 3 %, and stays there for a hundred values, so it
    // counts as a steady change and not as a dip.
    harmonics[0] = 1.0;
    harmonics[2] = 2.0;
    std::vector<double> voltage(100, 230.0);
    voltage.insert(voltage.end(), 100, 223.1);
    const std::string h = Csv("гармоники.csv", harmonics).string(), v = Csv("напряжение.csv", voltage).string();
    // Counts occurrences by bytes and with letter case. The verdict in capitals is therefore not
    // included when the small-letter form is counted, and the two can be checked separately.
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    const fs::path simple = out / "simple.docx", guarded = out / "guarded.docx";
    // Both documents come from the same data and the same uncertainties; only the rule differs, so
    // a difference between them can be put down to the rule.
    for (const auto& [file, rule] : {std::pair{simple, "simple"}, std::pair{guarded, "guarded"}}) {
        const Result r = RunProtocol({"--voltage", v, "--harmonics", h, "--norms", "current", "--number", "1",
                                      "--decision-rule", rule, "--harmonics-uncertainty", "50",
                                      "--voltage-uncertainty", "50", "-o", file.string()});
        ASSERT_EQ(r.code, ExitSuccess) << r.err;
    }
    const std::string plain = DocumentText(simple), banded = DocumentText(guarded);
    // Two, because the voltage section and the harmonics section each state the rule. Under simple
    // acceptance the same values give no unconfirmed result at all, although the uncertainty was
    // given.
    EXPECT_EQ(count(plain, "Правило принятия решения: простая приёмка"), 2u);
    EXPECT_EQ(count(plain, "не подтверждено"), 0u);
    EXPECT_EQ(count(banded, "Правило принятия решения: приёмка с защитной полосой"), 2u);
    // Order 3, dmax and dc in the tables, and both sections' verdicts.
    EXPECT_EQ(count(banded, "не подтверждено»") + count(banded, "не подтверждено"), 3u + 2u * 2u);
    EXPECT_EQ(count(banded, "СООТВЕТСТВИЕ НЕ ПОДТВЕРЖДЕНО"), 2u);
    // This excludes the failed verdict too, since "НЕ ПРОЙДЕН" contains the same word.
    EXPECT_THAT(banded, Not(HasSubstr("ПРОЙДЕН")));
}

TEST_F(ProtocolCommandTest, ALegacyProtocolIsARecalculationAndNoStatementOfConformityWhateverItsTemplates)
{
    // The paragraphs of the main story, tags stripped (a verdict line is one paragraph: its lead, a line
    // break, the verdict).
    const auto paragraphs = [](const fs::path& docx) {
        // Unlike DocumentText this keeps the paragraphs apart, so a verdict and its explanation
        // can be required in the same one. The search text has a closing bracket directly after
        // w:p, which keeps elements such as w:pPr from being taken for the start of a paragraph.
        const std::string xml = ooxml::Package::Open(docx).Read("word/document.xml");
        std::vector<std::string> found;
        for (std::size_t at = xml.find("<w:p>"); at != std::string::npos; at = xml.find("<w:p>", at + 1)) {
            const std::size_t end = xml.find("</w:p>", at);
            std::string text;
            bool inTag = false;
            for (const char c : xml.substr(at, end - at))
                if (c == '<' || c == '>')
                    inTag = c == '<';
                else if (!inTag)
                    text += c;
            found.push_back(text);
        }
        return found;
    };
    // The wording shared by the subtitle and the verdict lines of a recalculation; checking this
    // part alone works for each template variant, however the rest of the sentence is laid out.
    const std::string statement = "не является оценкой соответствия";
    // Designations of standards are printed with the non-breaking hyphen U+2011. Expected texts
    // typed with the ordinary hyphen would not be found in the document.
    const std::string nbh = "\u2011";
    // Templates restyled before the lead placeholders: the fixed "Результат испытания" before the verdict
    // scope and a subtitle around the subject; or fixed texts with no placeholder at all.
    const auto restyle = [this](const char* name, bool placeholders) {
        // The templates are copied into the test's own folder and edited there, so the shipped
        // ones, which other tests use, stay as they are.
        const fs::path folder = out / name;
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(PELMATIC_TEST_TEMPLATES))
            fs::copy_file(entry.path(), folder / entry.path().filename());
        // The edit sits in a lambda that returns nothing because a fatal gtest assertion leaves
        // its function with a plain return; in the enclosing lambda, which returns the folder, it
        // would not compile.
        const auto edit = [&folder](const char* file, const std::string& from, const std::string& to) {
            auto package = ooxml::Package::Open(folder / file);
            std::string xml = package.Read("word/document.xml");
            const std::size_t at = xml.find(from);
            // Without this check a changed shipped template would surface as an out_of_range
            // exception from replace, with no hint of which text is gone.
            ASSERT_NE(at, std::string::npos) << from;
            package.Write("word/document.xml", xml.replace(at, from.size(), to));
            package.Save(folder / file);
        };
        const std::string subtitle = "технического средства на соответствие требованиям электромагнитной совместимости";
        // The templates are named .doc but are opened as OOXML packages like the protocols. With
        // placeholders set to true the scope and subject are still filled in; with false these
        // places are plain text the program cannot change.
        edit("report.doc", "{{:OMRA_SUBTITLE}} {{:OMRA_SUBJECT}}", placeholders ? subtitle + " {{:OMRA_SUBJECT}}" : subtitle);
        edit("voltage.doc", "{{:OMRA_RESULT_LEAD}} {{:OMRA_RESULT_SCOPE}}",
             placeholders ? "Результат испытания {{:OMRA_RESULT_SCOPE}}" : "Результат испытания по ГОСТ IEC 61000-3-3");
        edit("current.doc", "{{:OMRA_RESULT_LEAD}} {{:OMRA_RESULT_SCOPE}}",
             placeholders ? "Результат испытания {{:OMRA_RESULT_SCOPE}}" : "Результат испытания по ГОСТ IEC 61000-3-2");
        return folder.string();
    };
    const std::string shipped = PELMATIC_TEST_TEMPLATES;
    // One folder for each variant, built once before the loop and shared by the rows that name it.
    const std::string scoped = restyle("scoped", true), fixed = restyle("fixed", false);
    // Both methods run on the shipped and on the restyled templates; the fixed texts are tried
    // with the legacy method only, where the explanation has to appear although no placeholder is
    // left for it.
    const struct {
        const char* norms;
        std::string templates;
    } cases[] = {{"legacy", shipped}, {"current", shipped}, {"legacy", scoped}, {"legacy", fixed}, {"current", scoped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.norms) + " " + c.templates);
        const fs::path file = out / "protocol.docx";
        const Result r = RunProtocol({"--voltage", At(s_voltage), "--harmonics", At(s_harmonics), "--number", "1",
                                      "--norms", c.norms, "--power", "150", "-o", file.string(), "--force",
                                      "--templates", c.templates});
        ASSERT_EQ(r.code, ExitSuccess) << r.err;
        // Compared as a string, because comparing two character pointers would compare addresses.
        const bool legacy = std::string(c.norms) == "legacy";
        std::size_t verdictLines = 0;
        for (const std::string& p : paragraphs(file)) {
            EXPECT_THAT(p, Not(HasSubstr("{{:OMRA_")));
            // A verdict line either ends in the word or goes on after a dash with an explanation.
            // "НЕ ПРОЙДЕН" matches as well, so the check does not depend on how the sample records
            // come out.
            const bool verdict = p.ends_with("ПРОЙДЕН") || p.find("ПРОЙДЕН — ") != std::string::npos;
            verdictLines += verdict;
            // Every verdict says what a recalculation is, and so does a subtitle that speaks of conformity
            // (unless it is the template's fixed text, with no placeholder to say it).
            const bool subtitle = p.find("на соответствие требованиям") != std::string::npos && c.templates != fixed;
            // The subtitle counts only where the program can word it: with the fixed templates it
            // is ordinary text, and only the verdict lines must carry the explanation.
            if (legacy && (verdict || subtitle))
                EXPECT_THAT(p, HasSubstr(statement));
            if (!legacy)
                EXPECT_THAT(p, Not(HasSubstr(statement)));
        }
        // One verdict for each section. This also keeps the loop above from passing without having
        // checked a single verdict, should the wording change.
        EXPECT_EQ(verdictLines, 2u);
        const std::string text = DocumentText(file);
        // The complete wording is compared for the shipped templates only, since the restyled ones
        // replace parts of these sentences. A recalculation must not call itself a test result
        // there.
        if (legacy && c.templates == shipped) {
            EXPECT_EQ(text.find("Результат испытания"), std::string::npos);
            EXPECT_EQ(text.find("на соответствие требованиям"), std::string::npos);
            // The first text joins the title and the subtitle, "ИСПЫТАНИЙтехнического", because
            // paragraphs follow each other without a space in the extracted text.
            for (const std::string part :
                 {"ПРОТОКОЛ ИСПЫТАНИЙтехнического средства: перерасчёт результатов испытаний по эмиссии гармонических "
                  "составляющих тока и изменениям напряжения по правилам IEC 61000" + nbh + "3" + nbh + "2:1995 и IEC 61000" +
                      nbh + "3" + nbh + "3:1994 (для сравнения с ранее выданными протоколами, " + statement + ")",
                  "Перерасчёт по правилам IEC 61000" + nbh + "3" + nbh + "3:1994 (для сравнения с ранее выданными "
                  "протоколами, " + statement + ") по dc, dmax и Tmax; Pst и Plt не оценивались:",
                  "Перерасчёт по правилам IEC 61000" + nbh + "3" + nbh + "2:1995 (для сравнения с ранее выданными "
                  "протоколами, " + statement + ") для класса A:",
                  // The harmonics section names the edition of its tables.
                  "Перерасчёт по нормам таблиц IEC 61000" + nbh + "3" + nbh + "2:1995"})
                EXPECT_NE(text.find(part), std::string::npos) << part;
        }
        if (!legacy && c.templates == scoped) {
            // A protocol of the method in force from templates of the earlier layout (as the program shipped
            // them before the lead placeholders) still verifies against the shipped templates: its texts
            // and the places they went are those the job prints today.
            const std::string protocol = file.string();
            // The command line consists of views, so the path and the template folder are held in
            // named strings that live until RunCli has finished.
            const std::vector<std::string_view> verify = {"verify", protocol, "--templates", shipped};
            std::ostringstream vout, verr;
            CommandIo vio{vout, verr};
            EXPECT_EQ(RunCli(verify, vio), ExitSuccess) << vout.str() << verr.str();
        }
        // The counterpart for the method in force: here the ordinary test result and the subject
        // of conformity must be present, and no word of a recalculation.
        if (!legacy) {
            for (const std::string part : {"Результат испытания по ГОСТ IEC 61000" + nbh + "3" + nbh + "3" + nbh + "2015",
                                           std::string("технического средства на соответствие требованиям электромагнитной "
                                                       "совместимости по эмиссии гармонических составляющих тока и "
                                                       "изменениям напряжения")})
                EXPECT_NE(text.find(part), std::string::npos) << part;
            // The first letter is left off so that the word is found with a capital and with a
            // small letter alike.
            EXPECT_EQ(text.find("ерерасчёт"), std::string::npos);
        }
    }
}

// The same data go through both methods in one test, so the differing verdicts come from the norms
// and not from the records.
TEST_F(ProtocolCommandTest, CurrentNormsReachTheTables)
{
    // A held drop of 3.5 %: the legacy method passes it, the current one fails dc (limit 3.30). A 150 W
    // class D computer with 1 A at order 3 fails the per-watt limit of 0.510 A.
    std::vector<double> voltage(500, 230.0);
    // 230 − 221.95 = 8.05 V, and 8.05 / 230 is 3.5 %. Five hundred equal values on each side make
    // two clear steady states.
    voltage.insert(voltage.end(), 500, 221.95);
    // With a fundamental of 1 A the ratios equal amperes: order 3 gets 1 A, the untouched orders
    // 0.001 A, far too little to decide the result.
    std::vector<double> harmonics(40, 0.001);
    harmonics[0] = 1.0;
    harmonics[2] = 1.0;
    const fs::path v = Csv("напряжение.csv", voltage);
    const fs::path h = Csv("гармоники.csv", harmonics);
    const fs::path legacy = out / "legacy.docx";
    const fs::path current = out / "current.docx";
    // No method is named here, so RunProtocol adds legacy; the power is left out because only the
    // current method needs it for class D.
    ASSERT_EQ(RunProtocol({"--voltage", v.string(), "--harmonics", h.string(), "--class", "D", "-o",
                           legacy.string()})
                  .code,
              ExitSuccess);
    const Result r = RunProtocol({"--voltage", v.string(), "--harmonics", h.string(), "--class", "D", "--norms",
                                  "current", "--power", "150", "-o", current.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    const std::string before = DocumentText(legacy);
    const std::string after = DocumentText(current);
    EXPECT_THAT(before, Not(HasSubstr("НЕ ПРОЙДЕН")));
    // The limits show that the declared power is used: 0,0525 is order 11 at 0.35 mA/W × 150 W.
    // "3,50" is the measured change with the two decimals used for percentages.
    for (const char* text : {"3,50", "не более 3,3", "не более 500", "НЕ соотв.", "НЕ ПРОЙДЕН", "0,510", "не учит.", "0,0525"})
        EXPECT_THAT(after, HasSubstr(text));
    EXPECT_THAT(after, Not(HasSubstr("{{:OMRA_")));

    // The voltage chart of the in-force method plots a drop upwards, as d is printed (3,50), and its
    // dmax lines step from ±4 around the first steady state to 3.5 ± 4 around the second.
    const std::string chart = ooxml::Package::Open(current).Read("word/charts/chart1.xml");
    // Returns the y values stored in the chart for the series with this index, counted from zero.
    // The loop steps from one series element to the next, and v + 5 skips the five characters of
    // the opening tag. After the last value the search leaves the yVal element or finds nothing,
    // and either ends the loop.
    const auto points = [&chart](int series) {
        std::size_t at = 0;
        for (int i = 0; i <= series; ++i)
            at = chart.find("<c:ser>", at + 1);
        const std::size_t values = chart.find("<c:yVal>", at);
        std::vector<double> found;
        for (std::size_t v = chart.find("<c:v>", values); v < chart.find("</c:yVal>", values);
             v = chart.find("<c:v>", v + 1))
            found.push_back(std::stod(chart.substr(v + 5)));
        return found;
    };
    const std::vector<double> curve = points(0);
    // One point for each voltage value, 500 + 500, so the curve is not thinned out at this length.
    ASSERT_EQ(curve.size(), 1000u);
    EXPECT_NEAR(curve.back(), 3.5, 1e-9);
    EXPECT_NEAR(curve.front(), 0.0, 1e-9);
    const std::vector<double> dmax = points(1);
    // Both dmax lines are one series of eight points, the upper line's four corners followed by
    // the lower line's. Around the second steady state they stand at 3.5 + 4 = 7.5 and 3.5 − 4 =
    // −0.5.
    ASSERT_EQ(dmax.size(), 8u);
    const double expected[] = {4.0, 4.0, 7.5, 7.5, -4.0, -4.0, -0.5, -0.5};
    for (std::size_t i = 0; i < dmax.size(); ++i)
        EXPECT_NEAR(dmax[i], expected[i], 1e-9) << i;
}

TEST_F(ProtocolCommandTest, ClassCPrintsAndChartsNoLimitItDidNotApply)
{
    // I1 = 7.77 A: class C limits 0.155 (order 2), 2.098 (3, λ 0.9), 0.777 (5), 0.544 (7), 0.389 (9),
    // 0.233 (11 to 39); I3 = 0.311 A, I5 = 1.554 A above its limit, the other orders 0.001 A.
    std::vector<double> harmonics(40, 0.0001);
    // Again ratios to the fundamental: 0.04 × 7.77 = 0.311 A for order 3 and 0.2 × 7.77 = 1.554 A
    // for order 5. The remaining 0.0001 gives 0.0008 A, printed as 0,001.
    harmonics[0] = 7.77;
    harmonics[2] = 0.04;
    harmonics[4] = 0.2;
    const fs::path h = Csv("гармоники.csv", harmonics);
    // The limits as the table prints them, with a comma and three decimals. The same list serves
    // twice: none of them may appear at 20 W, and each must appear at 30 W.
    const char* const classCLimits[] = {"0,155", "2,098", "0,777", "0,544", "0,389", "0,233"};
    // Values of the chart's limit series (the second), as its cache holds them.
    const auto chartedLimits = [](const fs::path& docx) {
        const auto package = ooxml::Package::Open(docx);
        const std::string chart = package.Read("word/charts/chart1.xml");
        // The inner search finds the first series and the outer one starts a character later,
        // which gives the second. Its numbers are in a val element, not in the yVal of the voltage
        // chart.
        const std::size_t series = chart.find("<c:ser>", chart.find("<c:ser>") + 1);
        const std::size_t values = chart.find("<c:val>", series);
        const std::string cache = chart.substr(values, chart.find("</c:val>", values) - values);
        std::size_t points = 0;
        // The space after c:pt keeps the ptCount element of the cache from being counted as a
        // point.
        for (std::size_t at = cache.find("<c:pt "); at != std::string::npos; at = cache.find("<c:pt ", at + 1))
            ++points;
        return points;
    };

    // At most 25 W the section is not evaluated: no class C number in the table or on the chart, and no
    // power factor needed.
    const fs::path low = out / "low.docx";
    // 20 W is under the 25 W border and no power factor is given. The settings test shows the same
    // class refused without one at 25.5 W, so the power has to be looked at before λ is asked for.
    Result r = RunProtocol({"--harmonics", h.string(), "--class", "C", "--norms", "current", "--power", "20", "-o",
                            low.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    std::string text = DocumentText(low);
    // The measured current 1,554 is still printed: only the judgement is left out, not the data.
    // "не задано" stands for the missing power factor.
    for (const char* shown : {"НЕ ОЦЕНЕНО", "нормы для P ≤ 25 Вт не применены", "1,554", "не задано"})
        EXPECT_THAT(text, HasSubstr(shown));
    for (const char* limit : classCLimits)
        EXPECT_THAT(text, Not(HasSubstr(limit)));
    // The short form of the per-order result is part of both the passing and the failing text, so
    // its absence shows that no order was judged.
    EXPECT_THAT(text, Not(HasSubstr("соотв.")));
    // No limit drawn: the limit series leaves the chart, and its legend names none.
    const std::string lowChart = ooxml::Package::Open(low).Read("word/charts/chart1.xml");
    // A search that starts behind the first series finds no other, so the measured currents are
    // the only series left.
    EXPECT_EQ(lowChart.find("<c:ser>", lowChart.find("<c:ser>") + 1), std::string::npos);
    EXPECT_EQ(lowChart.find("Норма"), std::string::npos);

    // Above 25 W with λ the same record is judged against them, and the chart draws the 20 limits.
    const fs::path judged = out / "judged.docx";
    r = RunProtocol({"--harmonics", h.string(), "--class", "C", "--norms", "current", "--power", "30",
                     "--power-factor", "0.9", "-o", judged.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    text = DocumentText(judged);
    for (const char* limit : classCLimits)
        EXPECT_THAT(text, HasSubstr(limit));
    // Order 5 decides it: 1.554 A against a limit of 0.777 A.
    EXPECT_THAT(text, HasSubstr("НЕ ПРОЙДЕН"));
    // Twenty limits are order 2 and the nineteen odd orders from 3 to 39; the other even orders
    // have no class C limit and no point.
    EXPECT_EQ(chartedLimits(judged), 20u);

    // A voltage-only protocol does not ask for λ.
    std::vector<double> voltage(60, 230.0);
    // Class C stays set without a power factor. As there is no harmonics section, nothing in the
    // document would use it, and the command must not refuse.
    r = RunProtocol({"--voltage", Csv("напряжение.csv", voltage).string(), "--class", "C", "-o",
                     (out / "voltage.docx").string()});
    EXPECT_EQ(r.code, ExitSuccess) << r.err;
}

TEST_F(ProtocolCommandTest, DataWorkbooksAreReadAsTheArchiveRecords)
{
    const fs::path fromArchive = out / pelmatic::platform::PathFromUtf8("архив.docx");
    const fs::path fromBooks = out / pelmatic::platform::PathFromUtf8("книги.docx");
    // A fixed text as the date gives both documents the same one, so a change of day between the
    // two runs cannot make them differ.
    ASSERT_EQ(RunProtocol({"--voltage", At(s_voltage), "--harmonics", At(s_harmonics), "--date", "d", "-o",
                           fromArchive.string()})
                  .code,
              ExitSuccess);
    const fs::path voltage = Csv("напряжение.csv", s_voltageValues);
    const fs::path harmonics = Csv("гармоники.csv", s_harmonicValues);
    const Result r = RunProtocol({"--voltage", voltage.string(), "--harmonics", harmonics.string(), "--date", "d", "-o",
                                  fromBooks.string()});
    ASSERT_EQ(r.code, ExitSuccess) << r.err;
    // The same protocol but for the sources each section names.
    const auto withoutSources = [](std::string text) {
        // Removes the three places that must differ: the test date, known only from an archive
        // record, the checksum of the source data, and the name of the source up to its first
        // semicolon. Whatever else differs makes the comparison fail, including a digit in a
        // result.
        text = std::regex_replace(text, std::regex("Дата испытаний: .*?Температура"), "Дата испытаний:Температура");
        text = std::regex_replace(text, std::regex("Контрольная сумма исходных данных \\(SHA-256\\):.*"), "");
        return std::regex_replace(text, std::regex("Исходные данные: [^;]*;"), "Исходные данные:");
    };
    const std::string books = DocumentText(fromBooks), archive = DocumentText(fromArchive);
    EXPECT_EQ(withoutSources(books), withoutSources(archive));
    // The sources cut out above are checked here on their own. The counts show that each file was
    // read to its end: 9000 voltage values and 40 harmonics.
    EXPECT_THAT(books, HasSubstr("Исходные данные: файл данных напряжение.csv, 9000 значений;"));
    EXPECT_THAT(books, HasSubstr("Исходные данные: файл данных гармоники.csv, 40 значений;"));
    EXPECT_THAT(archive, HasSubstr("Исходные данные: запись "));
}

TEST_F(ProtocolCommandTest, DateDefaultsToTodayInTheRussianLongFormWhateverTheLocale)
{
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    // The expected date is put together here from a table of month names and not with LongDate, so
    // the test does not repeat an error of the code it checks. tm_mon counts from 0, which fits
    // the array, and tm_year from 1900.
    static const char* const genitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                           "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    const std::string russian = std::to_string(today.tm_mday) + " " + genitive[today.tm_mon] + " " +
                                std::to_string(today.tm_year + 1900) + " г.";
    struct Case {
        const char* locale;
        std::string date;
    };
    const Case cases[] = {{"C", russian}, {"ru_RU.UTF-8", russian}};
    const char* previous = std::getenv("LC_ALL");
    // Copied at once, because the pointer from getenv may no longer hold the old value after
    // setenv has replaced the variable.
    const std::string saved = previous ? previous : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Used only to ask whether the locale is installed. A missing one is reported and passed
        // over, since that depends on the machine and not on the program.
        if (!std::setlocale(LC_ALL, c.locale)) {
            std::printf("locale %s is not installed; its case is not checked\n", c.locale);
            continue;
        }
        // The probe has changed the locale of the whole test process, including its decimal mark,
        // so it is set back. The command is given the locale through the environment variable, as
        // a user would give it.
        std::setlocale(LC_ALL, "C");
        ::setenv("LC_ALL", c.locale, 1);
        const fs::path file = out / (std::string(c.locale) + ".docx");
        const Result r = RunProtocol({"--harmonics", At(s_harmonics), "-o", file.string()});
        ASSERT_EQ(r.code, ExitSuccess) << r.err;
        EXPECT_THAT(Headers(file), HasSubstr(c.date));
    }
    // A variable that was not set is removed again instead of being left empty, so later tests see
    // the environment they would have had without this one.
    if (previous)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST_F(ProtocolCommandTest, AnExistingFileIsReplacedOnlyWithForce)
{
    const fs::path file = out / pelmatic::platform::PathFromUtf8("есть.docx");
    // The temporary stream is closed at the end of the statement, so the file holds its text
    // before the command runs.
    std::ofstream(file) << "keep";
    const Result refused = RunProtocol({"--harmonics", At(s_harmonics), "-o", file.string()});
    EXPECT_EQ(refused.code, ExitFailure);
    EXPECT_THAT(refused.err, HasSubstr("файл " + file.string() + " уже есть; чтобы заменить его, добавьте --force"));
    std::ifstream kept(file);
    // The old content is compared in full: a refusal must not even have opened the file for
    // writing, which would have emptied it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

    const Result forced = RunProtocol({"--harmonics", At(s_harmonics), "-o", file.string(), "--force"});
    ASSERT_EQ(forced.code, ExitSuccess) << forced.err;
    EXPECT_THAT(DocumentText(file), HasSubstr("ПРОЙДЕН"));

    // Nothing but a regular file is replaced, --force or not: the answer says what has the name.
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make; // false where this system cannot make one
        const char* kind;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, "папка"},
        {"a link pointing nowhere",
         [this](const fs::path& p) { fs::create_symlink(out / "нигде", p); return true; }, "символическая ссылка"},
        {"a link to a file", [&](const fs::path& p) { fs::create_symlink(file, p); return true; }, "символическая ссылка"},
#ifndef _WIN32
        {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "именованный канал (FIFO)"},
        {"a socket",
         [](const fs::path& p) {
             // bind is what creates the socket's name in the folder. Closing the descriptor leaves
             // that name in place, so the command still meets a socket there.
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             const bool bound = s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             if (s >= 0)
                 ::close(s);
             return bound;
         },
         "сокет"},
        // A device of its own (as /dev/null is), where the user may make one: never the real one.
        {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, "устройство"},
#endif
    };
    // symlink_status looks at the link itself. With status a link would be reported as its target,
    // and a link replaced by a document would go unnoticed.
    const auto kindOf = [](const fs::path& p) { return fs::symlink_status(p).type(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is numbered by the row's place in the table, so what one case leaves behind
        // does not get in the way of the next.
        const fs::path taken = out / (std::string("имя ") + std::to_string(&c - cases) + ".docx");
        // Making a device usually needs privileges. Where that or another kind is not possible,
        // the case is reported and skipped instead of failing the test.
        if (!c.make(taken)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made here\n";
            continue;
        }
        const fs::file_type before = kindOf(taken);
        for (const bool force : {false, true}) {
            std::vector<std::string> args = {"--harmonics", At(s_harmonics), "-o", taken.string()};
            if (force)
                args.push_back("--force");
            const Result r = RunProtocol(args);
            EXPECT_EQ(r.code, ExitFailure);
            EXPECT_THAT(r.err, HasSubstr(taken.string() + " — это " + c.kind + ", а не файл; выберите для протокола "
                                                                               "другое имя"));
            // The hint to add --force belongs to regular files only; here it would send the user
            // to an option that does not help.
            EXPECT_THAT(r.err, Not(HasSubstr("--force")));
            EXPECT_EQ(kindOf(taken), before);
        }
    }
    // Writing through the dangling link would have created its target, so the missing target shows
    // that the link was not followed.
    EXPECT_FALSE(fs::exists(out / "нигде"));
    EXPECT_THAT(DocumentText(file), HasSubstr("ПРОЙДЕН")) << "the file a link points to is untouched";
    // Neither the refusals nor the successful replacement may leave the temporary file behind that
    // a document is first written to.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_FALSE(platform::IsTemporaryName(entry.path().filename().string())) << entry.path();
}

TEST_F(ProtocolCommandTest, TheDocumentAppearsOnlyComplete)
{
    PELMATIC_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    // A name at the file system's limit of 255 bytes: the temporary name does not grow with it.
    const fs::path longName = out / (std::string(250, 'p') + ".docx");
    const Result written = RunProtocol({"--harmonics", At(s_harmonics), "-o", longName.string()});
    ASSERT_EQ(written.code, ExitSuccess) << written.err;
    EXPECT_THAT(DocumentText(longName), HasSubstr("ПРОЙДЕН"));
    // Removed because the end of the test counts the entries of this folder and expects none.
    fs::remove(longName);

    // A write that fails part-way (a file size limit stands in for a full disk) leaves nothing, with
    // -o and without it.
    const fs::path previous = fs::current_path();
    // The run without -o writes to the current folder, so the test's own folder becomes the
    // current one and both attempts can be checked in one place.
    fs::current_path(out);
    Result named, unnamed;
    {
        // The limit holds only inside this block. It has to be gone before the results are
        // compared, because it applies to the files of the whole process. 2048 bytes are less than
        // a protocol needs, so the write breaks off after it has begun.
        const testsupport::FileSizeLimit limit(2048);
        ASSERT_TRUE(limit.Set());
        named = RunProtocol({"--harmonics", At(s_harmonics), "-o", (out / pelmatic::platform::PathFromUtf8("п.docx")).string()});
        unnamed = RunProtocol({"--harmonics", At(s_harmonics)});
    }
    fs::current_path(previous);
    for (const Result* r : {&named, &unnamed}) {
        EXPECT_EQ(r->code, ExitFailure);
        // The message names the document and gives the reason on the next line. The part before
        // .docx is left open because the two runs use different names.
        EXPECT_THAT(r->err, HasSubstr(".docx\nНе удаётся записать файл. "));
        EXPECT_EQ(r->out, "");
    }
    // The folder is counted as a whole, so a forgotten temporary file fails the test just as a
    // cut-off document would.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 0);
}

TEST_F(ProtocolCommandTest, WithoutOutputTheDocumentGetsAFreshNameInTheCurrentFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(out);
    const Result first = RunProtocol({"--harmonics", At(s_harmonics)});
    // Exactly the same call again: it must step aside to a new name, while an existing file named
    // with -o is refused.
    const Result second = RunProtocol({"--harmonics", At(s_harmonics)});
    // The old folder comes back before the first assertion, because a failed one leaves the test
    // at once and the following tests would run in the wrong folder.
    fs::current_path(previous);
    ASSERT_EQ(first.code, ExitSuccess) << first.err;
    ASSERT_EQ(second.code, ExitSuccess) << second.err;
    // The last character of the output is the line feed and is cut off. What remains is a full
    // path, although no folder was given on the command line.
    EXPECT_EQ(pelmatic::platform::PathFromUtf8(first.out.substr(0, first.out.size() - 1)), out / pelmatic::platform::PathFromUtf8("Протокол.docx"));
    EXPECT_EQ(pelmatic::platform::PathFromUtf8(second.out.substr(0, second.out.size() - 1)), out / pelmatic::platform::PathFromUtf8("Протокол (2).docx"));
}

TEST_F(ProtocolCommandTest, FailuresExitWithOneAndLeaveNoFile)
{
    archive::RecordRef gone = s_harmonics;
    // Only the year is changed, so the archive is found and readable but has no harmonics record
    // at that time.
    gone.Time.wYear = 1999;
    const fs::path file = out / pelmatic::platform::PathFromUtf8("протокол.docx");
    // Forty values are as many as a harmonics record has, so the number of values alone does not
    // give the mistake away. The second value is: a voltage near 230 makes no sense as a ratio to
    // the fundamental, hence the message about cell A2.
    const fs::path voltageAsHarmonics =
        Csv("напряжение.csv", std::vector<double>(s_voltageValues.begin(), s_voltageValues.begin() + 40));
    const fs::path ambiguous = out / pelmatic::platform::PathFromUtf8("запятые.csv");
    // Each line can be read as one number with a decimal comma or as two columns, 227 and 96 in
    // the first. The command must ask back instead of choosing one.
    std::ofstream(ambiguous) << "227,96\n228,1\n227,9\n228,2\n227,8\n228,3\n227,7\n228,4\n227,6\n228,5\n";
    // A voltage column that fills the sheet to its last row: its end cannot be seen.
    const fs::path full = Csv("полный.csv", std::vector<double>(pelmatic::protocol::SheetRowCount, 230.0));
    // A record cut by a gap: 99 values, two empty lines, then 8900 values holding a 2 s dip to 200 V that
    // fails the record; and an .xlsx that leaves rows out between its numbers.
    using namespace pelmatic::testing;
    // The numbers fill rows 1 to 99, so the first empty cell is A100, and 4000 + 100 + 4800 = 8900
    // values follow the gap. Both figures are in the expected message. Reading only the first
    // piece would have hidden the dip.
    const fs::path cut = out / "разрыв.csv";
    std::ofstream(cut, std::ios::binary)
        << ColumnBook(BookFormat::Csv, Numbers(99) + Cells(2, CellFill::Empty) + Numbers(4000) + Numbers(100, 200) +
                                           Numbers(4800));
    // Here the rows are absent from the sheet instead of being empty. After 20 numbers the gap
    // still has to be reported at A21, with the 7 numbers below it. Binary mode keeps the
    // workbook's bytes unchanged.
    const fs::path missingRows = out / "строки.xlsx";
    std::ofstream(missingRows, std::ios::binary)
        << ColumnBook(BookFormat::Xlsx, Numbers(20) + Cells(3, CellFill::Missing) + Numbers(7));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--voltage", cut.string()},
         "Ошибка: Неверный формат данных.\n" + cut.string() +
             ": ячейка A100 пуста, а ниже в столбце A снова числа (8900): значения напряжения прерваны"},
        {{"--voltage", missingRows.string()},
         missingRows.string() + ": ячейка A21 пуста, а ниже в столбце A снова числа (7)"},
        {{"--harmonics", At(gone)}, "Ошибка: Неверный формат данных."},
        {{"--harmonics", (s_dir / pelmatic::platform::PathFromUtf8("нет.IM2")).string() + "@2006-06-16 09:00:30"}, "Ошибка: Не удалось прочитать архив\n" + (s_dir / pelmatic::platform::PathFromUtf8("нет.IM2")).string() + "\n\nФайл не найден.\n"},
        {{"--harmonics", (out / pelmatic::platform::PathFromUtf8("нет.xlsx")).string()}, "Ошибка: "},
        // A voltage record given as harmonics, and a CSV whose comma reads two ways.
        {{"--harmonics", voltageAsHarmonics.string()},
         "Ошибка: Неверный формат данных.\n" + voltageAsHarmonics.string() + ", ячейка A2: отношение гармоники 2"},
        {{"--voltage", ambiguous.string()}, "«" + ambiguous.string() + "»: не понять, делит ли запятая столбцы"},
        {{"--voltage", full.string()},
         "Ошибка: Неверный формат данных.\n" + full.string() + ": слишком много значений"},
        {{"--harmonics", At(s_harmonics), "-o", (out / pelmatic::platform::PathFromUtf8("нет") / "a.docx").string()}, ": папки " + (out / pelmatic::platform::PathFromUtf8("нет")).string() + " нет"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        // Cases without a target of their own get one in the test's folder; otherwise an
        // unexpected success would put a document in the current folder, where the check below
        // would miss it.
        if (std::find(args.begin(), args.end(), "-o") == args.end()) {
            args.push_back("-o");
            args.push_back(file.string());
        }
        const Result r = RunProtocol(args);
        // The command line itself is valid in these rows, so the code is that of a failed run and
        // not the usage error of the settings test.
        EXPECT_EQ(r.code, ExitFailure);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(file));
    }
    const Result noTemplates = [&] {
        // Kept in a named string because the argument list holds only views, which must stay valid
        // until RunCli returns.
        const std::string folder = out.string();
        // The test's folder exists but has no templates in it, and this test makes no x.csv. The
        // answer must still be about the templates, so they are looked for before the data file is
        // read.
        const std::vector<std::string_view> args = {"protocol", "--harmonics", "x.csv", "--templates", folder};
        std::ostringstream o, e;
        CommandIo io{o, e};
        const int code = RunCli(args, io);
        return Result{code, o.str(), e.str()};
    }();
    EXPECT_EQ(noTemplates.code, ExitFailure);
    EXPECT_THAT(noTemplates.err, HasSubstr("шаблонов протокола нет в "));
}

} // namespace
} // namespace pelmatic::cli
