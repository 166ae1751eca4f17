// pelmatic-cli verify: a protocol checks out against the evidence it carries, and every kind of change
// made to it afterwards is reported.

#include "archive/Catalogue.h"
#include "cli/Command.h"
#include "cli/RecordArg.h"
#include "ooxml/package/Package.h"
#include "platform/Paths.h"
#include "SampleArchive.h"
#include "support/CliRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace pelmatic::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using Result = testsupport::CliRun;
using testsupport::RunCommand;

/// The path as the program's arguments carry it: UTF-8 on every system.
std::string Utf8(const fs::path& path) { return platform::Utf8FromPath(path); }

/// Rewrites part `name` of the package at `path` through `edit`.
void EditPart(const fs::path& path, const std::string& name, const std::function<void(std::string&)>& edit)
{
    // The edit runs on a copy held in memory, and the package is saved over the same path once the
    // callback returns. A fatal assertion inside `edit` leaves only the callback, so the save
    // still happens, then with whatever the copy holds.
    ooxml::Package package = ooxml::Package::Open(path);
    std::string bytes = package.Read(name);
    edit(bytes);
    package.Write(name, bytes);
    package.Save(path);
}

/// Replaces the first `from` after `after` (or from the start) with `to`; fails the test when absent.
void ReplaceIn(std::string& text, const std::string& from, const std::string& to, const std::string& after = "")
{
    // The search begins at the marker itself, not behind it, and only the first match from there
    // is replaced.
    const auto start = after.empty() ? 0 : text.find(after);
    // ASSERT_* returns from this void function alone: `text` stays unchanged and the calling test
    // runs on, already marked as failed.
    ASSERT_NE(start, std::string::npos) << after;
    const auto at = text.find(from, start);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Runs the protocol and verify commands in-process on shared sample archives. The archives are
// built once for the suite and only read afterwards; each test writes its own documents beside
// them in the same directory.
class VerifyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        s_dir = fs::temp_directory_path() / ("pelmatic-verify-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        s_archive = Utf8(s_dir / platform::PathFromUtf8("журнал.IM2"));
        ASSERT_EQ(sample::WriteFileAtomically(s_archive, sample::BuildSampleImage({.Seed = 5, .Records = 3}).Bytes), "");
        // Same file name and record count as the first archive but another seed, so the bare name
        // cannot tell the two apart.
        s_other = Utf8(s_dir / platform::PathFromUtf8("другой/журнал.IM2"));
        fs::create_directories(s_dir / platform::PathFromUtf8("другой"));
        ASSERT_EQ(sample::WriteFileAtomically(s_other, sample::BuildSampleImage({.Seed = 6, .Records = 3}).Bytes), "");
        archive::RecordCatalogue catalogue;
        ASSERT_EQ(catalogue.ReadFile(s_archive), archive::StatusOk);
        // A record argument is the archive path, "@" and the record's time. Reading the time from
        // the catalogue keeps the tests independent of the times the sample generator chooses.
        s_voltage = s_archive + "@" + FormatRecordTime(catalogue.Voltage().at(0).Time);
        s_harmonics = s_archive + "@" + FormatRecordTime(catalogue.Harmonics().at(0).Time);
    }
    // Everything the tests write, the LibreOffice profile included, lies under this directory, so
    // one recursive delete clears it.
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    /// Writes a protocol of both records by `norms`, with settings `more`, and returns its path.
    static fs::path Protocol(const std::string& name, const std::string& norms, std::vector<std::string> more = {})
    {
        const fs::path path = s_dir / name;
        // Loops reuse one output name ("tampered.docx" for each case), so the command must write
        // over the previous, altered document; --force is passed for that.
        std::vector<std::string> args = {"protocol", "--voltage", s_voltage, "--harmonics", s_harmonics, "--norms", norms,
                                         "--number", "7/2027", "--date", "4 января 2027 г.", "--class", "A", "-o",
                                         Utf8(path), "--force", "--templates", PELMATIC_TEST_TEMPLATES};
        args.insert(args.end(), more.begin(), more.end());
        const Result made = RunCommand(args);
        // EXPECT rather than ASSERT, because ASSERT_* cannot be used in a function that returns a
        // value. The path comes back even when the command failed.
        EXPECT_EQ(made.code, 0) << made.err;
        return path;
    }

    // Without --archive in `more` the document is checked with no archive at hand, against the
    // evidence it carries.
    static Result Verify(const fs::path& path, std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {"verify", Utf8(path), "--templates", PELMATIC_TEST_TEMPLATES};
        args.insert(args.end(), more.begin(), more.end());
        return RunCommand(args);
    }

    // Static because GoogleTest builds a new fixture object for each test, while SetUpTestSuite
    // fills these once.
    static inline fs::path s_dir;
    static inline std::string s_archive, s_other, s_voltage, s_harmonics;
};

TEST_F(VerifyTest, AProtocolOfEitherMethodVerifiesWithItsArchive)
{
    for (const std::string norms : {"legacy", "current"}) {
        SCOPED_TRACE(norms);
        const fs::path protocol = Protocol(norms + ".docx", norms);
        const Result checked = Verify(protocol, {"--archive", s_archive});
        EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
        EXPECT_THAT(checked.out, HasSubstr("(метод " + norms + ")"));
        EXPECT_THAT(checked.out, HasSubstr("значения записи"));
        EXPECT_THAT(checked.out, HasSubstr("Итог: протокол подтверждён"));
        // The fingerprint a reader can quote is on the page.
        const std::string document = ooxml::Package::Open(protocol).Read("word/document.xml");
        EXPECT_THAT(document, HasSubstr("Контрольная сумма исходных данных (SHA-256): архив «журнал.IM2» — "));
    }
}

// The designations are settings that enter the page: stored with the evidence, they give the page back;
// one changed in the evidence no longer does.
TEST_F(VerifyTest, AProtocolWithTheLabsDesignationsVerifiesAndAChangedOneIsReported)
{
    for (const std::string norms : {"legacy", "current"}) {
        SCOPED_TRACE(norms);
        // The current method's options have no suffix; the legacy ones read
        // "--designation-3-2-legacy" and "--designation-3-3-legacy".
        const std::string suffix = norms == "legacy" ? "-legacy" : "";
        // The values hold XML markup characters, "^p" and text shaped like a template placeholder;
        // all of it has to be treated as plain text, on the page and when verified.
        const fs::path protocol =
            Protocol("designations.docx", norms,
                     {"--designation-3-2" + suffix, "ГОСТ IEC 61000-3-2-2021 & <w:t>^p",
                      "--designation-3-3" + suffix, "ГОСТ Р 51317.3.3-99", "--customer-name", "{{:OMRA_DEV_MAKER}}"});
        const std::string document = ooxml::Package::Open(protocol).Read("word/document.xml");
        EXPECT_THAT(document, HasSubstr("ГОСТ IEC 61000\u20113\u20112\u20112021 &amp; &lt;w:t&gt;^p"));
        EXPECT_THAT(document, HasSubstr("ГОСТ Р 51317.3.3\u201199"));
        const Result checked = Verify(protocol, {"--archive", s_archive});
        EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
        EXPECT_THAT(checked.out, HasSubstr("Итог: протокол подтверждён"));

        // The evidence keeps the designation with plain hyphens, as it was given, so the search
        // text differs from the one on the page.
        EditPart(protocol, "customXml/item1.xml",
                 [](std::string& xml) { ReplaceIn(xml, "ГОСТ Р 51317.3.3-99", "ГОСТ Р 51317.3.3-2000"); });
        const Result changed = Verify(protocol, {"--archive", s_archive});
        EXPECT_EQ(changed.code, 1) << changed.out;
        // The page still shows the old designation, and the report must quote it in its page form,
        // ending in U+2011 and "99".
        EXPECT_THAT(changed.out, HasSubstr("ГОСТ Р 51317.3.3\u201199"));
        EXPECT_THAT(changed.out, Not(HasSubstr("Итог: протокол подтверждён")));
    }
}

TEST_F(VerifyTest, EachTamperingIsReportedWithWhatChanged)
{
    struct Case {
        const char* what;
        // Runs on a freshly made protocol before it is verified; it does nothing where the
        // difference comes from the arguments in `more`.
        std::function<void(const fs::path&)> tamper;
        std::vector<std::string> more;
        const char* reported;
    };
    const Case cases[] = {
        {"a number edited in a table cell",
         [](const fs::path& p) {
             EditPart(p, "word/document.xml", [](std::string& xml) {
                 // The first number of the voltage table: a digit after the table's title.
                 const auto table = xml.find("Таблица 2");
                 ASSERT_NE(table, std::string::npos);
                 std::size_t cell = xml.find("Измеренное значение", table);
                 const std::string text = "<w:t xml:space=\"preserve\">";
                 // Starting at cell + 1 moves past the previous match. Texts that begin with a
                 // non-digit, such as further column headings, are skipped until one starts with a
                 // digit.
                 while ((cell = xml.find(text, cell + 1)) != std::string::npos)
                     if (std::isdigit(static_cast<unsigned char>(xml[cell + text.size()])))
                         break;
                 ASSERT_NE(cell, std::string::npos);
                 char& digit = xml[cell + text.size()];
                 // The result is always another single digit: '4' becomes '5', while '9' becomes
                 // '8' because '9' + 1 would be ':'.
                 digit = digit == '9' ? '8' : static_cast<char>(digit + 1);
             });
         },
         {},
         "на странице «"},
        {"a verdict word changed",
         [](const fs::path& p) {
             // The worst edit: a failed section made to read as passed.
             EditPart(p, "word/document.xml", [](std::string& xml) {
                 // The sample decides which verdicts occur, so either direction is handled. The
                 // ">" and "<" tie the match to the whole text; otherwise "ПРОЙДЕН" would also be
                 // found inside "НЕ ПРОЙДЕН".
                 if (xml.find(">НЕ ПРОЙДЕН<") != std::string::npos)
                     ReplaceIn(xml, ">НЕ ПРОЙДЕН<", ">ПРОЙДЕН<");
                 else
                     ReplaceIn(xml, ">ПРОЙДЕН<", ">НЕ ПРОЙДЕН<");
             });
         },
         {},
         "ПРОЙДЕН»"},
        {"a value changed in the evidence part",
         [](const fs::path& p) {
             // Changes the leading digit of the first element text starting with 2 from "<values"
             // on, so 230 would become 330. It relies on the sample having such a value.
             EditPart(p, "customXml/item1.xml", [](std::string& xml) { ReplaceIn(xml, "\">2", "\">3", "<values"); });
         },
         {},
         "не совпадает с данными в документе"},
        {"an archive other than the one the protocol was made from",
         [](const fs::path&) {},
         {"--archive", s_other},
         "не тот, по которому сделан протокол"},
        {"the evidence part removed",
         [](const fs::path& p) {
             // The evidence part itself stays in the package; only the type of the relationship
             // leading to it changes, which is enough for it to count as absent.
             EditPart(p, "word/_rels/document.xml.rels", [](std::string& xml) {
                 ReplaceIn(xml, "relationships/customXml", "relationships/somethingElse");
             });
         },
         {},
         "нет данных для проверки"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new protocol for each case keeps one tampering from adding to the next.
        const fs::path protocol = Protocol("tampered.docx", "current");
        c.tamper(protocol);
        const Result checked = Verify(protocol, c.more);
        EXPECT_EQ(checked.code, 1) << checked.out;
        EXPECT_THAT(checked.out, HasSubstr(c.reported));
        EXPECT_THAT(checked.out, Not(HasSubstr("Итог: протокол подтверждён")));
    }
}

TEST_F(VerifyTest, NoWordDocumentIsAFailureNamingTheFile)
{
    const fs::path junk = s_dir / platform::PathFromUtf8("не протокол.docx");
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before it is verified.
    std::ofstream(junk) << "не zip";
    const Result checked = Verify(junk);
    EXPECT_EQ(checked.code, 1);
    EXPECT_THAT(checked.err, HasSubstr("не протокол.docx"));
    // A missing argument gives exit code 2, distinct from the 1 of a failed verification.
    EXPECT_EQ(RunCommand({"verify"}).code, 2);
}

TEST_F(VerifyTest, TheEvidencePartValidatesAgainstItsSchema)
{
#ifdef _WIN32
    GTEST_SKIP() << "the schema is checked with Debian's python3-lxml, on Linux";
#endif
    // A non-zero status covers both a missing interpreter and a missing module.
    if (std::system("/usr/bin/python3 -c 'import lxml' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-lxml is not installed";
    const fs::path protocol = Protocol("schema.docx", "current");
    const fs::path part = s_dir / "evidence.xml";
    // Binary mode keeps the part's bytes exactly as stored.
    std::ofstream(part, std::ios::binary) << ooxml::Package::Open(protocol).Read("customXml/item1.xml");
    // argv[1] is the schema and argv[2] the extracted part. assertValid raises on a violation,
    // which ends Python with a non-zero status.
    const std::string command = "/usr/bin/python3 -c \"import lxml.etree as E, sys; "
                                "s = E.XMLSchema(E.parse(sys.argv[1])); d = E.parse(sys.argv[2]); "
                                "s.assertValid(d)\" '" PELMATIC_SCHEMA "' '" + part.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(VerifyTest, ADocumentSavedAgainByLibreOfficeStillVerifies)
{
#ifdef _WIN32
    GTEST_SKIP() << "LibreOffice is run on Linux";
#endif
    if (std::string(PELMATIC_SOFFICE).empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const fs::path protocol = Protocol("resaved.docx", "current");
    const fs::path out = s_dir / "lo";
    // A profile of its own under the test directory keeps the conversion away from the user's
    // LibreOffice settings. The converted file keeps its base name and lands in "lo".
    const std::string command = std::string(PELMATIC_SOFFICE) + " --headless -env:UserInstallation=file://" +
                                (s_dir / "lo-profile").string() + " --convert-to 'docx:MS Word 2007 XML' --outdir '" +
                                out.string() + "' '" + protocol.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Result checked = Verify(out / "resaved.docx");
    // LibreOffice writes the package anew, so verification has to hold up when the document's XML
    // is no longer the text the protocol command produced.
    EXPECT_EQ(checked.code, 0) << checked.out;
}

} // namespace
} // namespace pelmatic::cli
