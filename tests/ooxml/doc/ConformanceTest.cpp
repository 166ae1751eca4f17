// Conformance with LibreOffice: the protocols we write convert to PDF with every value in place and
// both charts drawn, and templates opened and saved again by LibreOffice still work.
#include "DocFixtures.h"
#include "ProtocolSequence.h"
#include "sheet/AxisLabels.h"

#include "ooxml/doc/DocumentState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pelmatic::ooxml::doc::test {
namespace {

// Wraps a path in single quotes so that the shell takes it as one word, blanks included.
std::string Quote(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// The -layout switch keeps words that share a line on the page in one line of text, which the axis
// label check needs. The lone dash sends the text to stdout, where RunCommand collects it.
std::string PdfText(const std::filesystem::path& pdf)
{
    return RunCommand("pdftotext -layout " + Quote(pdf) + " - 2>/dev/null");
}

/// Counts the pixels of every page close to colour `rgb` (a chart's series colour; nothing else in
/// the protocol has it); a negative `rgb` counts every clearly coloured pixel (the protocol's text,
/// rules and shading are black, white or grey, so only a chart has colour).
long ColouredPixels(const std::filesystem::path& pdf, const std::filesystem::path& dir, long rgb, int tolerance = 40)
{
    // Repeated calls for the same PDF and folder write the same page names again, so pages are not
    // counted twice. Pages of another PDF in that folder would be counted too, so each document
    // needs its own.
    RunCommand("pdftoppm -r 60 " + Quote(pdf) + " " + Quote(dir / "page"));
    long count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".ppm")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string magic;
        int width = 0, height = 0, max = 0;
        in >> magic >> width >> height >> max;
        // Exactly one whitespace byte separates the PPM header from the pixels. Left unread, it
        // would shift every colour triple by one byte.
        in.get();
        // Stream buffer iterators do not skip whitespace, so pixel bytes that happen to equal a
        // blank or a newline are kept.
        std::string pixels((std::istreambuf_iterator<char>(in)), {});
        if (magic != "P6" || pixels.size() < static_cast<std::size_t>(width) * height * 3)
            continue;
        // Splits the colour into its channels: 0x1F4E79 becomes 31, 78, 121.
        const int want[] = {int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
            if (rgb < 0) {
                const int r = static_cast<unsigned char>(pixels[i]), g = static_cast<unsigned char>(pixels[i + 1]),
                          b = static_cast<unsigned char>(pixels[i + 2]);
                // The gap between the strongest and weakest channel measures colour: any grey
                // gives 0, while 31, 78, 121 gives 90 and counts.
                count += std::max({r, g, b}) - std::min({r, g, b}) > 60;
                continue;
            }
            // All three channels must lie within the tolerance. With the default 40, 0xC00000
            // matches red from 153 to 231 with green and blue up to 39, which lets in pixels
            // blended at edges.
            bool close = true;
            for (int k = 0; k < 3; ++k)
                close = close && std::abs(static_cast<unsigned char>(pixels[i + k]) - want[k]) < tolerance;
            count += close;
        }
    }
    return count;
}

// Fixture for tests that need the office suite. A skip in SetUp keeps the test body from running,
// so the tests need no check of their own.
class LibreOffice : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Soffice().empty())
#ifdef _WIN32
            GTEST_SKIP() << "LibreOffice is a Linux program here: under Wine there is no office suite to convert with";
#else
            GTEST_SKIP() << "LibreOffice is not installed (scripts/install-deps installs it)";
#endif
    }
    // GoogleTest creates a new fixture object for each test, so every test works in a fresh
    // folder.
    TempDir dir;
};

// Converts a protocol to PDF and checks its text and both charts. A failed ASSERT leaves only this
// helper, not the calling test.
void ExpectFilledProtocol(const std::filesystem::path& docx, const std::filesystem::path& dir)
{
    const auto pdfDir = dir / "pdf";
    std::filesystem::create_directories(pdfDir);
    const auto pdf = Convert(docx, "pdf", pdfDir);
    ASSERT_FALSE(pdf.empty()) << "LibreOffice could not convert " << docx;
    const auto text = PdfText(pdf);
    EXPECT_EQ(text.find("{{:OMRA_"), std::string::npos) << text;
    // The value with an ampersand and angle brackets also shows that XML escaping survives the way
    // into the document and out through the PDF.
    for (const auto* value : {"17/2026", "18 декабря 2026 г.", "Блок питания БП-12 & Ко <тест>", "SN-778", "0421",
                              "Петров П. П.", "4.52", "-1.25", "180", "НЕ ПРОЙДЕН", "ПРОЙДЕН", "не задано",
                              "НЕ соотв.", "IEC 61000-3-2", "IEC 61000-3-3"})
        EXPECT_NE(text.find(value), std::string::npos) << value;
    for (const auto& current : HarmonicCurrents())
        EXPECT_NE(text.find(current), std::string::npos) << current;
    // Each chart is recognised by its own series colour, so a missing chart cannot be hidden by
    // the other one.
    EXPECT_GT(ColouredPixels(pdf, pdfDir, 0xC00000), 200) << "the voltage chart is not drawn";
    EXPECT_GT(ColouredPixels(pdf, pdfDir, 0x1F4E79), 200) << "the harmonics chart is not drawn";
}

TEST_F(LibreOffice, ProtocolConvertsWithEveryValueAndBothCharts)
{
    const auto docx = BuildProtocol({}, dir.path());
    ASSERT_FALSE(docx.empty());
    ExpectFilledProtocol(docx, dir.path());
}

TEST_F(LibreOffice, ChartsCopiedFromTheSpreadsheetServerAreDrawn)
{
    // One section per protocol, so that each chart's colour is counted on its own.
    for (bool voltage : {true, false}) {
        ProtocolInput input;
        input.voltage = voltage;
        input.harmonics = !voltage;
        input.spreadsheetCharts = true;
        // Separate folders keep the page images of the first round out of the pixel count of the
        // second.
        const auto out = dir / (voltage ? "voltage" : "harmonics");
        std::filesystem::create_directories(out);
        const auto docx = BuildProtocol(input, out);
        ASSERT_FALSE(docx.empty());
        const auto pdf = Convert(docx, "pdf", out);
        ASSERT_FALSE(pdf.empty());
        const std::string text = PdfText(pdf);
        EXPECT_EQ(text.find("{{:OMRA_"), std::string::npos);
        // Passing -1 counts any clear colour, so the check does not depend on which series colour
        // the copied chart brings along.
        EXPECT_GT(ColouredPixels(pdf, out, -1), 150) << (voltage ? "graph.tpl" : "hist.tpl");
        if (voltage) {
            // 9000 values over 180 s read as a few round labels of seconds from 0, not as a crowd of odd steps.
            const auto labels = ooxml::testing::AxisLabelRow(text);
            EXPECT_TRUE(ooxml::testing::IsRoundScale(labels)) << text;
            // 180 s over 9000 values is 0.02 s a step, so the last value lies at 8999 * 0.02 =
            // 179.98 and the scale has to reach it. With no labels found, 0 is compared and the
            // check fails.
            EXPECT_GE(labels.empty() ? 0 : labels.back(), 179.98);
        }
    }
}

// Each template goes through LibreOffice and is searched for its placeholders. Then a whole
// protocol is built from the saved copies, so the last step needs all of them in the resaved
// folder.
TEST_F(LibreOffice, TemplatesSavedAgainByLibreOfficeStillBuildTheProtocol)
{
    const std::filesystem::path templates = PELMATIC_TEMPLATES_DIR;
    const auto resaved = dir / "resaved";
    std::filesystem::create_directories(resaved);
    // Placeholders each template must still hold, split by where they are searched: main text or
    // page header.
    const struct {
        const char* name;
        std::vector<std::string> main;
        std::vector<std::string> header;
    } expected[] = {
        {"report.doc",
         {"{{:OMRA_DEV_TYPE}}", "{{:OMRA_DEV_CLASS}}", "{{:OMRA_DEV_MODE}}", "{{:OMRA_No}}", "{{:OMRA_CHIEF_NAME}}",
          "{{:OMRA_DEV_NAME}}", "{{:OMRA_RATING}}", "{{:OMRA_UNCERTAINTY}}", "{{:OMRA_LAB_ACCREDITATION}}"},
         {"{{:OMRA_REP_No}}", "{{:OMRA_REP_DATE}}", "{{:OMRA_REP_LAB}}"}},
        {"voltage.doc", {"{{:OMRA_GRAPH}}", "{{:OMRA_Dmax}}", "{{:OMRA_TEST_RESULT}}"}, {}},
        {"current.doc", {"{{:OMRA_CURRENT_TABLE}}", "{{:OMRA_GRAPH}}", "{{:OMRA_TEST_RESULT}}"}, {}},
    };
    for (const auto& t : expected) {
        // LibreOffice goes by the extension: give it a .docx copy, and save as Word 2007-365.
        const auto work = dir / (std::string(t.name) + ".in");
        // Input and output need separate folders because both files end up with the same name,
        // such as report.docx.
        std::filesystem::create_directories(work);
        const auto copy = work / (std::filesystem::path(t.name).stem().string() + ".docx");
        std::filesystem::copy_file(templates / t.name, copy);
        const auto out = dir / (std::string(t.name) + ".out");
        std::filesystem::create_directories(out);
        const auto saved = Convert(copy, "docx:MS Word 2007 XML", out);
        ASSERT_FALSE(saved.empty()) << t.name;
        // The result goes back under the template's own name, report.doc for instance, so this
        // folder can take the place of the original templates folder.
        std::filesystem::copy_file(saved, resaved / t.name);

        auto state = std::make_shared<DocumentState>(std::make_shared<Session>(), WordDocument::Open(saved), false);
        auto find = [&](const std::string& placeholder) {
            FindRequest r;
            r.text = placeholder;
            // A placeholder has to match exactly, letter case included, to count as preserved.
            r.matchCase = r.wholeWord = true;
            r.wrap = 1;
            return state->Find(r);
        };
        for (const auto& p : t.main)
            EXPECT_TRUE(find(p)) << t.name << ": " << p;
        // Moves the search from the main text to the header, so the main placeholders must be
        // looked up first. The state is created anew for each template, so the next one starts in
        // the main text again.
        state->SeekView(1);
        for (const auto& p : t.header)
            EXPECT_TRUE(find(p)) << t.name << " header: " << p;
    }
    ProtocolInput input;
    // From here on the build is the same as in the plain conversion test, with only the source of
    // the templates changed.
    input.templates = resaved;
    const auto docx = BuildProtocol(input, dir.path());
    ASSERT_FALSE(docx.empty());
    ExpectFilledProtocol(docx, dir.path());
}

} // namespace
} // namespace pelmatic::ooxml::doc::test
