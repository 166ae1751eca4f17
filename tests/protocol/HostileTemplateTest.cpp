// pelmatic-cli protocol on templates made hostile on purpose, generated from the real ones: deep
// nesting, parts that would make the work grow faster than their size, and part names that break the
// package rules. Each run must end within its bound, with the protocol or with a message naming the
// template, never with a crash.

#include "cli/Command.h"
#include "ooxml/package/Package.h"
#include "protocol/ProtocolTemplates.h"
#include "support/HangGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pelmatic::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Run and Spawn both return this. code is the exit code of the command; Spawn also uses -1 for a
// process that could not be started and 128 plus the signal number for one that was killed.
struct Result {
    int code = 0;
    std::string out;
    std::string err;
    double seconds = 0;
    double peakMiB = 0; // of the process, when run as one
};

std::string ReadAll(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    // Reserving the final size avoids repeated reallocation while the large parts are built.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

/// Returns `xml` with `inserted` put just before the first `before`.
std::string InsertBefore(std::string xml, std::string_view before, const std::string& inserted)
{
    const auto at = xml.find(before);
    EXPECT_NE(at, std::string::npos) << before;
    // A missing marker is a non-fatal failure, so the text goes back unchanged; insert at npos
    // would throw.
    return at == std::string::npos ? xml : xml.insert(at, inserted);
}

// Gives each test its own folder with copies of the real templates and two measurement files, so
// Edit changes the copies and leaves the originals alone.
class HostileTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes running at the same time out of
        // each other's folders.
        dir = fs::temp_directory_path() /
              ("pelmatic-hostile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The loops below call SetUp again for each case, so it has to start by clearing what the
        // previous case left.
        fs::remove_all(dir);
        fs::create_directories(dir / "templates");
        for (const auto& entry : fs::directory_iterator(PELMATIC_TEST_TEMPLATES))
            fs::copy_file(entry.path(), dir / "templates" / entry.path().filename());
        // One fundamental of 2.5 and 39 ratios make the 40 values of a full record. Both streams
        // close when SetUp returns, which flushes the files before a command reads them.
        std::ofstream harmonics(dir / "harmonics.csv");
        harmonics << "2.5\n";
        for (int h = 2; h <= 40; ++h)
            harmonics << 0.01 << '\n';
        std::ofstream voltage(dir / "voltage.csv");
        for (int i = 0; i < 9000; ++i)
            voltage << (i < 3000 ? 230.0 : 231.0) << '\n';
    }
    // One removal is enough even after several SetUp calls, because they all use the same folder.
    void TearDown() override { fs::remove_all(dir); }

    /// Rewrites part `part` of template `name` (a file of the templates folder) with `edit`.
    void Edit(const std::string& name, const std::string& part, const std::function<std::string(std::string)>& edit)
    {
        // A part that the package does not have reaches edit as an empty string, which lets the
        // tests add parts as well as change them.
        auto package = ooxml::Package::Open(dir / "templates" / name);
        package.Write(part, edit(package.Has(part) ? package.Read(part) : std::string()));
        package.Save(dir / "templates" / name);
    }

#ifdef _WIN32
    /// Runs the protocol command in this process: the peak memory of a process is not measured here.
    Result Spawn()
    {
        return Run();
    }
#else
    /// Runs pelmatic-cli protocol as a process, for its time and peak memory.
    Result Spawn()
    {
        const std::string templates = (dir / "templates").string();
        const std::string voltage = (dir / "voltage.csv").string();
        const std::string harmonics = (dir / "harmonics.csv").string();
        const std::string output = (dir / "протокол.docx").string();
        const std::string outFile = (dir / "stdout").string(), errFile = (dir / "stderr").string();
        std::vector<std::string> args = {PELMATIC_CLI_PATH, "protocol", "--voltage", voltage, "--harmonics",
                                         harmonics, "--date", "d", "-o", output, "--force", "--templates",
                                         templates};
        // argv points into the strings of args, so args must stay unchanged until the process has
        // been started.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output goes to files rather than pipes, so the child cannot block on a full pipe while
        // this process waits for it.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The time runs from before the start to after the wait, so it includes loading the
        // program.
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        Result r;
        // posix_spawn returns an error number instead of a process id, and after a failure there
        // is no child to wait for.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            r.code = -1;
            return r;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // wait4 fills this for the one child it waits for. The combined figures for children would
        // give the largest peak so far, so an earlier, heavier case would hide the current one.
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Follows the shell's convention: a child killed by signal 11 gives 139, which matches
        // neither the expected success nor the expected failure.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadAll(outFile);
        r.err = ReadAll(errFile);
        r.seconds = took.count();
        // Linux reports ru_maxrss in KiB, so 524288 becomes 512 MiB.
        r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        return r;
    }
#endif

    // Runs the same command inside the test process, which needs no redirection. A crash here
    // would end the whole test program, and peakMiB keeps its 0.
    Result Run()
    {
        const std::string templates = (dir / "templates").string();
        const std::string voltage = (dir / "voltage.csv").string();
        const std::string harmonics = (dir / "harmonics.csv").string();
        const std::string output = (dir / "протокол.docx").string();
        // The views refer to the local strings above, which therefore have to live until RunCli
        // returns.
        const std::vector<std::string_view> args = {"protocol", "--voltage", voltage, "--harmonics", harmonics,
                                                    "--date", "d", "-o", output, "--force", "--templates",
                                                    templates};
        std::ostringstream out, err;
        CommandIo io{out, err};
        const auto start = std::chrono::steady_clock::now();
        const int code = RunCli(args, io);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return {code, out.str(), err.str(), took.count()};
    }

    fs::path dir;
};

// Guards against work that grows faster than the part, not speed targets (those are for benchmarks):
// work quadratic in these parts' sizes takes minutes and gigabytes; a sound run takes well under
// 2 s and 512 MiB in a plain build, which the test prints.
// A sanitizer build without optimisation is ten to twenty times slower (HangGuard).
constexpr double GuardSeconds = static_cast<double>(pelmatic::test::HangGuard.count());
// Three times the 512 MiB that a sound run stays under.
constexpr double GuardMiB = 1536.0;

TEST_F(HostileTemplateTest, DeepNestingIsRefusedNamingTheTemplate)
{
    struct Case {
        const char* name;
        const char* templateName;
        const char* part;
        std::function<std::string(std::string)> edit;
    };
    // Each case nests to about this depth. Where one repetition opens several elements the count
    // is divided: 33333 repetitions of table, row and cell make 99999 levels. The inserted tags
    // are balanced, so the refusal is due to the depth and not to broken XML.
    const std::size_t n = 100000;
    const Case cases[] = {
        {"custom XML around the report's text", "report.doc", "word/document.xml",
         [&](std::string xml) {
             return InsertBefore(xml, "<w:sectPr", Repeat("<w:customXml>", n) + "<w:p/>" + Repeat("</w:customXml>", n));
         }},
        {"hyperlinks in a paragraph", "report.doc", "word/document.xml",
         [&](std::string xml) {
             return InsertBefore(xml, "<w:sectPr",
                                 "<w:p>" + Repeat("<w:hyperlink>", n) + Repeat("</w:hyperlink>", n) + "</w:p>");
         }},
        {"tables in cells of the harmonics section", "current.doc", "word/document.xml",
         [&](std::string xml) {
             return InsertBefore(xml, "<w:sectPr",
                                 Repeat("<w:tbl><w:tr><w:tc>", n / 3) + "<w:p/>" + Repeat("</w:tc></w:tr></w:tbl>", n / 3));
         }},
        {"content controls in the voltage section", "voltage.doc", "word/document.xml",
         [&](std::string xml) {
             return InsertBefore(xml, "<w:sectPr", Repeat("<w:sdt><w:sdtContent>", n / 2) + "<w:p/>" +
                                                       Repeat("</w:sdtContent></w:sdt>", n / 2));
         }},
        {"extensions in the harmonics chart", "hist.tpl", "xl/charts/chart1.xml",
         [&](std::string xml) {
             return InsertBefore(xml, "</c:chartSpace>", Repeat("<c:extLst>", n) + Repeat("</c:extLst>", n));
         }},
        {"styles of the report", "report.doc", "word/styles.xml",
         [&](std::string xml) {
             return InsertBefore(xml, "</w:styles>", Repeat("<w:latentStyles>", n) + Repeat("</w:latentStyles>", n));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores all the templates, so that an error can come from this case's edit alone.
        SetUp();
        Edit(c.templateName, c.part, c.edit);
        const Result r = Run();
        EXPECT_EQ(r.code, ExitFailure) << r.err;
        EXPECT_THAT(r.err, HasSubstr("слишком глубокая вложенность элементов"));
        // Most templates stay intact in each case, so the message is useful when it says which one
        // to repair.
        EXPECT_THAT(r.err, HasSubstr(c.templateName));
        EXPECT_LT(r.seconds, GuardSeconds);
    }
}

TEST_F(HostileTemplateTest, NestingWithinTheLimitStillBuildsTheProtocol)
{
    // Together with the test above this places the depth limit between 200 levels, which must
    // work, and about 100000, which must not.
    Edit("report.doc", "word/document.xml", [](std::string xml) {
        return InsertBefore(xml, "<w:sectPr",
                            Repeat("<w:customXml>", 200) + "<w:p><w:r><w:t>глубоко</w:t></w:r></w:p>" +
                                Repeat("</w:customXml>", 200));
    });
    const Result r = Run();
    EXPECT_EQ(r.code, ExitSuccess) << r.err;
}

TEST_F(HostileTemplateTest, PartNamesThatCouldLeaveTheFolderAreRefused)
{
    // The names climb out with parent folders, use backslashes as separators, and repeat the main
    // document's name in another case.
    for (const char* part : {"../../evil.xml", "word\\..\\evil.xml", "WORD/DOCUMENT.XML"}) {
        SCOPED_TRACE(part);
        SetUp();
        Edit("report.doc", part, [](std::string) { return "<evil/>"; });
        const Result r = Run();
        EXPECT_EQ(r.code, ExitFailure);
        EXPECT_THAT(r.err, HasSubstr("report.doc"));
        // The message has to quote the name exactly as it is stored, not a normalised form.
        EXPECT_THAT(r.err, HasSubstr(std::string("\"") + part + "\""));
        // SetUp emptied the folder, so a file found here could only have been written by this run.
        EXPECT_FALSE(fs::exists(dir / "протокол.docx"));
    }
}

TEST_F(HostileTemplateTest, ARelationshipToAMissingPartIsNamedWithItsTemplate)
{
    Edit("current.doc", "word/_rels/document.xml.rels", [](std::string xml) {
        return InsertBefore(xml, "</Relationships>",
                            "<Relationship Id=\"rIdEvil\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                            "2006/relationships/image\" Target=\"../../etc/passwd\"/>");
    });
    // The drawing refers to the relationship added above by its Id. The wp prefix is declared in
    // the snippet itself, while r relies on the declaration already in the template's document.
    Edit("current.doc", "word/document.xml", [](std::string xml) {
        return InsertBefore(xml, "<w:sectPr", "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/"
                                              "drawingml/2006/wordprocessingDrawing\"><w:x r:embed=\"rIdEvil\"/>"
                                              "</wp:inline></w:drawing></w:r></w:p>");
    });
    const Result r = Run();
    EXPECT_EQ(r.code, ExitFailure);
    EXPECT_THAT(r.err, HasSubstr("current.doc"));
    EXPECT_THAT(r.err, HasSubstr("rIdEvil"));
    // Matching the end of the target accepts both the path as written and a resolved one.
    EXPECT_THAT(r.err, HasSubstr("etc/passwd"));
}

TEST_F(HostileTemplateTest, AChartOutsideTheChartTemplateIsNamedWithItsTemplate)
{
    Edit("hist.tpl", "xl/drawings/_rels/drawing1.xml.rels", [](std::string xml) {
        const auto at = xml.find("../charts/chart1.xml");
        EXPECT_NE(at, std::string::npos);
        // 20 is the length of "../charts/chart1.xml". From xl/drawings the new target climbs three
        // folders where there are two, so it points above the package root.
        return at == std::string::npos ? xml : xml.replace(at, 20, "../../../chart1.xml");
    });
    const Result r = Run();
    EXPECT_EQ(r.code, ExitFailure);
    // The template check before the job finds the chart missing and names the chart template.
    EXPECT_THAT(r.err, HasSubstr("hist.tpl: на первом листе нет диаграммы"));
}

TEST_F(HostileTemplateTest, WorkStaysNearLinearInThePartsSize)
{
    struct Case {
        const char* name;
        const char* templateName;
        const char* part;
        std::function<std::string(std::string)> edit;
        bool builds; // the protocol is still written
    };
    // The first case has 200000 docPr names and no closing bracket. A search for the tag end from
    // each of them would run to the end of the 2.6 million characters every time, which is the
    // quadratic work this test guards against.
    const Case cases[] = {
        {"an extra part full of docPr without a tag end", "report.doc", "word/extra.xml",
         [](std::string) { return "<" + Repeat(" docPr id=\"7\"", 200000); }, true},
        {"a placeholder 200 000 times in one text", "report.doc", "word/document.xml",
         [](std::string xml) {
             return InsertBefore(xml, "<w:sectPr",
                                 "<w:p><w:r><w:t>" + Repeat("{{:OMRA_No}} ", 200000) + "</w:t></w:r></w:p>");
         },
         true},
        {"a placeholder ten thousand times, one character per run", "report.doc", "word/document.xml",
         [](std::string xml) {
             std::string runs;
             // One character per run spreads each placeholder over 12 runs and its space over
             // another, 130000 runs in all. Without xml:space="preserve" a run holding just the
             // space could lose it.
             for (char c : Repeat("{{:OMRA_No}} ", 10000))
                 runs += std::string("<w:r><w:t xml:space=\"preserve\">") + c + "</w:t></w:r>";
             return InsertBefore(xml, "<w:sectPr", "<w:p>" + runs + "</w:p>");
         },
         true},
        {"one text of 60 MiB", "report.doc", "word/document.xml",
         [](std::string xml) {
             return InsertBefore(xml, "<w:sectPr", "<w:p><w:r><w:t>" + std::string(60u << 20, 'a') + "</w:t></w:r></w:p>");
         },
         false},
        {"one text of 7 MiB", "report.doc", "word/document.xml",
         [](std::string xml) {
             // This size must build and the 60 MiB above must be refused, so the accepted size of
             // a text ends somewhere between the two.
             return InsertBefore(xml, "<w:sectPr", "<w:p><w:r><w:t>" + std::string(7u << 20, 'a') + "</w:t></w:r></w:p>");
         },
         true},
        {"a harmonics table cell of 4 MiB", "current.doc", "word/document.xml",
         [](std::string xml) {
             // The filler goes into the same text as the table placeholder, so the placeholder has
             // to be found behind 4 MiB of other characters.
             return InsertBefore(xml, "{{:OMRA_CURRENT_TABLE}}", std::string(4u << 20, 'b'));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Edit(c.templateName, c.part, c.edit);
        // A separate process gives each case its own peak; within one process the peak never
        // falls, so a heavy case would count against those after it.
        const Result r = Spawn();
        // Asking for the exact code tells an orderly refusal from a crash, which would also be
        // nonzero.
        EXPECT_EQ(r.code, c.builds ? ExitSuccess : ExitFailure) << r.err;
        if (!c.builds) {
            EXPECT_THAT(r.err, HasSubstr(c.templateName));
        }
        EXPECT_LT(r.seconds, GuardSeconds);
        EXPECT_LT(r.peakMiB, GuardMiB);
        std::printf("%s: %.2f s, %.0f MiB\n", c.name, r.seconds, r.peakMiB);
    }
}

} // namespace
} // namespace pelmatic::cli
