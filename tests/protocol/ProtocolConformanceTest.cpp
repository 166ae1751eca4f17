// The protocol end to end, as a user runs it: pelmatic-cli writes every kind of protocol (from archive
// records, from workbooks that pelmatic-cli export wrote, one section or both) with the templates beside
// the program; LibreOffice converts each to PDF, whose text must hold the filled values and verdicts
// and no placeholder, and whose pages must show the charts.

#include "archive/Catalogue.h"
#include "archive/Extraction.h"
#include "cli/RecordArg.h"
#include "protocol/LongDate.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/VoltageLegacy.h"
#include "SampleArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#define WIFEXITED(raw) true
#define WEXITSTATUS(raw) (raw)
#else
#include <sys/wait.h>
#endif
#include <unistd.h>
#include <vector>

namespace pelmatic::protocol {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/// Runs `command` in a shell; returns its standard output and sets `status` to its exit code.
std::string Shell(const std::string& command, int& status)
{
    std::string out;
    status = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        const int raw = ::pclose(pipe);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return out;
}

/// Counts the clearly coloured pixels of the PDF's pages: the protocol's text, rules and shading are
/// black, white or grey, so colour comes only from a drawn chart.
long ColouredPixels(const fs::path& pdf, const fs::path& dir)
{
    int status = 0;
    Shell("pdftoppm -r 50 " + Quote(pdf.string()) + " " + Quote((dir / "page").string()), status);
    long count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".ppm")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string magic;
        int width = 0, height = 0, max = 0;
        in >> magic >> width >> height >> max;
        in.get();
        const std::string pixels((std::istreambuf_iterator<char>(in)), {});
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
            const int r = static_cast<unsigned char>(pixels[i]);
            const int g = static_cast<unsigned char>(pixels[i + 1]);
            const int b = static_cast<unsigned char>(pixels[i + 2]);
            count += std::max({r, g, b}) - std::min({r, g, b}) > 60 ? 1 : 0;
        }
        fs::remove(entry.path());
    }
    return count;
}

struct Variant {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> texts; // must appear in the PDF
    bool voltageChart = false;
    bool harmonicsChart = false;
};

class ProtocolConformanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string(PELMATIC_SOFFICE).empty())
#ifdef _WIN32
            GTEST_SKIP() << "LibreOffice is a Linux program here: under Wine there is no office suite to convert with";
#else
            GTEST_SKIP() << "LibreOffice is not installed (scripts/install-deps installs it)";
#endif
        dir = fs::temp_directory_path() / ("pelmatic-protocol-conformance-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    /// Runs pelmatic-cli with `args`; returns its output and sets `status`.
    static std::string Cli(const std::vector<std::string>& args, int& status)
    {
        std::string command = Quote(PELMATIC_CLI_PATH);
        for (const auto& a : args)
            command += " " + Quote(a);
        return Shell(command + " 2>&1", status);
    }

    fs::path dir;
};

/// The texts the voltage section writes for `values`.
std::vector<std::string> VoltageTexts(const std::vector<double>& values)
{
    const VoltageResults r = EvaluateVoltageValues(values, 10).Results;
    return {r.DmaxText, r.SteadyStateChangeText, r.OverLimitTimeText, r.DmaxVerdictText, r.ResultText,
            "Отклонение напряжения"};
}

/// The texts the harmonics section writes for `values` in `deviceClass`: I1, every order's current,
/// limit and ratio, and the verdict.
std::vector<std::string> HarmonicsTexts(const std::vector<double>& values, int deviceClass)
{
    const HarmonicsSectionResult e = JudgeHarmonicsLegacy(values, deviceClass, 0.0);
    std::vector<std::string> texts = {e.FundamentalText, e.ResultText, "Токи гармоник"};
    for (const auto& order : e.Orders) {
        texts.push_back(order.CurrentText);
        texts.push_back(order.LimitText);
        texts.push_back(order.RatioText);
        if (!order.Complies)
            texts.push_back("НЕ соотв.");
    }
    return texts;
}

/// A record's date as the protocol prints it among the dates of the test.
std::string RecordDate(const archive::RecordRef& record)
{
    return RussianLongDate(record.Time.wYear, record.Time.wMonth, record.Time.wDay);
}

TEST_F(ProtocolConformanceTest, EveryVariantConvertsWithItsValuesAndCharts)
{
    const std::string archive = (dir / "замер 1.IM2").string();
    ASSERT_EQ(sample::WriteFileAtomically(archive, sample::BuildSampleImage({.Seed = 21, .Records = 3}).Bytes), "");
    archive::RecordCatalogue catalogue;
    ASSERT_EQ(catalogue.ReadFile(archive), archive::StatusOk);
    // Record 0 of the sample has a step beyond 4 %; harmonics record 1 is a heavy load beyond class A.
    const archive::RecordRef voltage = catalogue.Voltage().at(0);
    const archive::RecordRef light = catalogue.Harmonics().at(0);
    const archive::RecordRef heavy = catalogue.Harmonics().at(1);
    std::vector<double> voltageValues, lightValues, heavyValues;
    ASSERT_EQ(archive::ExtractSelectedRecords(voltage, light, &voltageValues, &lightValues),
              archive::StatusOk);
    ASSERT_EQ(archive::ExtractSelectedRecords({}, heavy, nullptr, &heavyValues), archive::StatusOk);
    const auto at = [](const archive::RecordRef& r) { return r.Path + "@" + cli::FormatRecordTime(r.Time); };

    // Data workbooks as the export writes them.
    int status = 0;
    const std::string exported = Cli({"export", "--voltage", at(voltage), "--harmonics", at(heavy), "--output-dir",
                                      (dir / "книги").string()},
                                     status);
    ASSERT_EQ(status, 0) << exported;
    const std::string voltageBook = (dir / "книги" / "Периодные значения напряжения.xlsx").string();
    const std::string harmonicsBook = (dir / "книги" / "Коэффициенты гармоник тока.xlsx").string();

    const std::vector<std::string> settings = {"--number", "17/2026", "--date", "18 декабря 2026 г.", "--meter",
                                               "0421", "--chief-name", "Петров П. П.", "--device-type",
                                               "Блок питания БП-12 & Ко <тест>", "--device-mode", "номинальный",
                                               // Who and what was tested, the meter and the uncertainties.
                                               "--lab-name", "ИЛ ЭМС-Тест", "--lab-address", "г. Томск",
                                               "--lab-accreditation", "RA.RU.21АБ01", "--customer-name",
                                               "ООО Заказчик", "--customer-address", "г. Омск", "--device-name",
                                               "Источник", "--manufacturer", "АО Завод", "--serial-number", "SN-778",
                                               "--rated-voltage", "230", "--rated-current", "0.65", "--receipt-date",
                                               "3 мая 2026 г.", "--test-place", "к. 12", "--test-date",
                                               "12 мая 2026 г.", "--meter-certificate", "С-11/2025",
                                               "--meter-valid-until", "10 ноября 2026 г.", "--harmonics-uncertainty",
                                               "5", "--voltage-uncertainty", "4", "--coverage", "2", "--chief-post",
                                               "инженер"};
    const std::vector<std::string> frame = {"17/2026", "18 декабря 2026 г.", "0421", "Петров П. П.",
                                            "Блок питания БП-12 & Ко <тест>", "номинальный", "ИЛ ЭМС-Тест",
                                            "г. Томск", "RA.RU.21АБ01", "ООО Заказчик", "г. Омск", "Источник",
                                            "АО Завод", "SN-778", "0,65", "3 мая 2026 г.", "к. 12", "С-11/2025",
                                            "10 ноября 2026 г.", "k = 2", "инженер"};
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Variant variants[] = {
        {"both from the archive, class A",
         {"--voltage", at(voltage), "--harmonics", at(light), "--class", "A"},
         join(join(VoltageTexts(voltageValues), HarmonicsTexts(lightValues, DeviceClassA)),
              {"A", RecordDate(voltage), "± 5", "± 4"}),
         true,
         true},
        {"harmonics only from the archive, class B, heavy load",
         {"--harmonics", at(heavy), "--class", "B"},
         join(HarmonicsTexts(heavyValues, DeviceClassB), {"B", RecordDate(heavy), "± 5"}),
         false,
         true},
        {"voltage only from the archive",
         {"--voltage", at(voltage)},
         join(VoltageTexts(voltageValues), {RecordDate(voltage), "± 4"}),
         true,
         false},
        {"both from exported workbooks, class D",
         {"--voltage", voltageBook, "--harmonics", harmonicsBook, "--class", "D"},
         join(join(VoltageTexts(voltageValues), HarmonicsTexts(heavyValues, DeviceClassD)),
              {"D", "не задано", "12 мая 2026 г."}),
         true,
         true},
    };

    std::vector<fs::path> documents;
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        const fs::path docx = dir / ("протокол " + std::to_string(i) + ".docx");
        // Variants that name no method are the legacy one's (the in-force method is the default).
        std::vector<std::string> args = join(join({"protocol"}, variants[i].args), settings);
        if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--norms"); })) {
            args.push_back("--norms");
            args.push_back("legacy");
        }
        args.push_back("-o");
        args.push_back(docx.string());
        const std::string out = Cli(args, status);
        ASSERT_EQ(status, 0) << variants[i].name << ": " << out;
        ASSERT_EQ(out, docx.string() + "\n");
        documents.push_back(docx);
    }

    // One LibreOffice run, with a profile of its own, converts them all.
    std::string command = Quote(PELMATIC_SOFFICE) + " -env:UserInstallation=file://" + Quote((dir / "profile").string()) +
                          " --headless --norestore --convert-to pdf --outdir " + Quote((dir / "pdf").string());
    for (const auto& d : documents)
        command += " " + Quote(d.string());
    Shell(command + " >/dev/null 2>&1", status);

    for (std::size_t i = 0; i < std::size(variants); ++i) {
        const Variant& v = variants[i];
        SCOPED_TRACE(v.name);
        const fs::path pdf = dir / "pdf" / documents[i].filename().replace_extension(".pdf");
        ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice did not convert " << documents[i];
        std::string text = Shell("pdftotext " + Quote(pdf.string()) + " - 2>/dev/null", status);
        EXPECT_EQ(text.find("{{:OMRA_"), std::string::npos) << text;
        // A line the page breaks reads as one: "10\nноября" as "10 ноября".
        std::replace(text.begin(), text.end(), '\n', ' ');
        for (const auto& t : join(frame, v.texts))
            EXPECT_NE(text.find(t), std::string::npos) << "missing \"" << t << "\"";
        const fs::path pages = dir / ("pages " + std::to_string(i));
        fs::create_directories(pages);
        const long coloured = ColouredPixels(pdf, pages);
        // The deviation curve is a thin line, the forty currents solid bars (some 400 and 1200 pixels at
        // this resolution): each chart must add its share.
        const long expected = (v.voltageChart ? 200 : 0) + (v.harmonicsChart ? 1000 : 0);
        EXPECT_GT(coloured, expected) << "the charts are not drawn";
    }
}

} // namespace
} // namespace pelmatic::protocol
