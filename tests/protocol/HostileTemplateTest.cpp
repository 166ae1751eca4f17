// pelmatic-cli protocol on templates made hostile on purpose, generated from the real ones: deep
// nesting, parts that would make the work grow faster than their size, and part names that break the
// package rules. Each run must end within its bound, with the protocol or with a message naming the
// template, never with a crash.

#include "cli/Command.h"
#include "ooxml/package/Package.h"
#include "protocol/ProtocolTemplates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace pelmatic::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Result {
    int code = 0;
    std::string out;
    std::string err;
    double seconds = 0;
};

std::string Repeat(std::string_view piece, std::size_t times)
{
    std::string out;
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
    return at == std::string::npos ? xml : xml.insert(at, inserted);
}

class HostileTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("pelmatic-hostile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "templates");
        for (const auto& entry : fs::directory_iterator(PELMATIC_TEST_TEMPLATES))
            fs::copy_file(entry.path(), dir / "templates" / entry.path().filename());
        std::ofstream harmonics(dir / "harmonics.csv");
        harmonics << "2.5\n";
        for (int h = 2; h <= 40; ++h)
            harmonics << 0.01 << '\n';
        std::ofstream voltage(dir / "voltage.csv");
        for (int i = 0; i < 9000; ++i)
            voltage << (i < 3000 ? 230.0 : 231.0) << '\n';
    }
    void TearDown() override { fs::remove_all(dir); }

    /// Rewrites part `part` of template `name` (a file of the templates folder) with `edit`.
    void Edit(const std::string& name, const std::string& part, const std::function<std::string(std::string)>& edit)
    {
        auto package = ooxml::Package::Open(dir / "templates" / name);
        package.Write(part, edit(package.Has(part) ? package.Read(part) : std::string()));
        package.Save(dir / "templates" / name);
    }

    Result Run()
    {
        const std::string templates = (dir / "templates").string();
        const std::string voltage = (dir / "voltage.csv").string();
        const std::string harmonics = (dir / "harmonics.csv").string();
        const std::string output = (dir / "протокол.docx").string();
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

constexpr double Bound = 2.0; // seconds, for any template within the size caps

TEST_F(HostileTemplateTest, DeepNestingIsRefusedNamingTheTemplate)
{
    struct Case {
        const char* name;
        const char* templateName;
        const char* part;
        std::function<std::string(std::string)> edit;
    };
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
        SetUp();
        Edit(c.templateName, c.part, c.edit);
        const Result r = Run();
        EXPECT_EQ(r.code, ExitFailure) << r.err;
        EXPECT_THAT(r.err, HasSubstr("слишком глубокая вложенность элементов"));
        EXPECT_THAT(r.err, HasSubstr(c.templateName));
        EXPECT_LT(r.seconds, Bound);
    }
}

TEST_F(HostileTemplateTest, NestingWithinTheLimitStillBuildsTheProtocol)
{
    Edit("report.doc", "word/document.xml", [](std::string xml) {
        return InsertBefore(xml, "<w:sectPr",
                            Repeat("<w:customXml>", 200) + "<w:p><w:r><w:t>глубоко</w:t></w:r></w:p>" +
                                Repeat("</w:customXml>", 200));
    });
    const Result r = Run();
    EXPECT_EQ(r.code, ExitSuccess) << r.err;
}

} // namespace
} // namespace pelmatic::cli
