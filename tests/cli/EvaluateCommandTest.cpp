// pelmatic-cli evaluate end to end: value files and sample archives in, the stable JSON out.

#include "archive/DeviceTime.h"
#include "archive/Extraction.h"
#include "archive/TempDir.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/RecordArg.h"
#include "office/DispatchDriver.h"
#include "office/Excel.h"
#include "ooxml/Session.h"
#include "protocol/EvaluationSettings.h"
#include "protocol/HarmonicLimits.h"
#include "protocol/DataPlausibility.h"
#include "protocol/HarmonicsEvaluation.h"
#include "jobs/ProtocolOperations.h"
#include "protocol/ProtocolText.h"
#include "protocol/VoltageLegacy.h"
#include "sample/SampleArchive.h"
#include "support/CliRun.h"
#include "support/ColumnBooks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testsupport::CliRun;

/// Runs `evaluate` by the legacy method unless `args` name one (the current method is the default; these
/// tests were written for the legacy one and keep checking it).
CliRun RunEvaluate(const std::vector<std::string>& args)
{
    // The command name goes first and the caller's arguments keep their order, so a test may put
    // --json before or after the other options.
    std::vector<std::string> command{"evaluate"};
    command.insert(command.end(), args.begin(), args.end());
    // The prefix test catches both "--norms current" and "--norms=current". When one is found
    // nothing is added, so a test that picks its own method runs with just that one. Tests that
    // name none get "--norms legacy" at the end of the command line, even those that expect a
    // usage error.
    if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--norms"); })) {
        command.push_back("--norms");
        command.push_back("legacy");
    }
    return testsupport::RunCommand(command);
}

// Turns a JSON number or one of the strings "nan", "inf", "-inf" back into a double.
double Number(const json& value)
{
    // JSON has no literal for a value that is not finite, so such values travel as strings.
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (text == "nan")
            return std::numeric_limits<double>::quiet_NaN();
        // A string that is neither "nan" nor "inf" ends up as minus infinity, so pass only values
        // the command itself has written. A NaN returned from here compares unequal to itself and
        // would fail an EXPECT_EQ.
        return text == "inf" ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    return value.get<double>();
}

// Gives each test a folder of its own, in which value files, workbooks and archives are written
// before the command runs on them. The tests reuse plain names such as h.json and v.json, which
// works because no folder is shared.
class EvaluateCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = pelmatic::testing::MakeTempFolder("pelmatic-evaluate");
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed
        // neither fails the test nor hides its real result.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Writes `content` into the test's folder and returns the full path for the command line.
    // Writing the same name again replaces the file, which the loops over cases rely on.
    std::string WriteFile(const std::string& name, const std::string& content) const
    {
        const fs::path path = m_dir / name;
        // Binary mode keeps the bytes as given: the UTF-16 workbooks and the line and character
        // positions in the error messages depend on it. The stream is a temporary, so it is
        // flushed and closed at the end of this statement, before the command can open the path.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Writes the numbers through the command's own JsonNumber. Several tests compare results with
    // exact doubles, such as 0.1 * 2.0, so the text has to read back as the same value. An empty
    // vector gives "[]".
    static std::string JsonArray(const std::vector<double>& values)
    {
        std::string text = "[";
        for (std::size_t k = 0; k < values.size(); ++k)
            text += (k ? "," : "") + JsonNumber(values[k]);
        return text + "]";
    }

    fs::path m_dir;
};

// I1 = 2 A, every ratio 1 %, order 21 at 10 % (0.2 A against 2.25 / 21 for class A and D).
std::vector<double> HarmonicsFixture()
{
    // Index k holds order k + 1. Index 0 is the fundamental in amperes, the others are ratios to
    // it, so 0.01 with I1 = 2 A is a current of 0.02 A.
    std::vector<double> values(40, 0.01);
    values[0] = 2.0;
    // Index 20 is order 21: 0.1 of 2 A gives 0.2 A, above 2.25 / 21 = 0.107 A. It is the order
    // that makes the verdict of the class A and D tests negative.
    values[20] = 0.1;
    return values;
}

// Pins the harmonics section down twice: the beginning of the output as text, since parsing would
// lose the key order, and then single members after parsing.
TEST_F(EvaluateCommandTest, HarmonicsValuesGiveTheStableJson)
{
    const std::string file = WriteFile("h.json", JsonArray(HarmonicsFixture()));
    // A failed verdict is still a successful run. The code is 0 because the values could be
    // evaluated, although "passed" comes out false further down.
    const CliRun run = RunEvaluate({"--json", "--harmonics-values", file, "--class", "D"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Key order and the null limit of an order without one are part of the interface.
    EXPECT_EQ(run.out.rfind(R"({"harmonics":{"status":0,"norms":"legacy","I1":2,"orders":[{"h":2,"current":0.02,"limit":null,)"
                            R"("ratio":null,"complies":true,"texts":{"current":"0,020","limit":"не задано",)"
                            R"("ratio":"—","verdict":"соотв."}},{"h":3,)",
                            0),
              0u)
        << run.out;
    const json h = json::parse(run.out).at("harmonics");
    // The rows run from order 2 to order 40, which makes 39. The fundamental is given as I1 and
    // has no row.
    ASSERT_EQ(h.at("orders").size(), 39u);
    // Order h stands at index h - 2, so order 21 is at 19.
    const json& h21 = h.at("orders").at(19);
    EXPECT_EQ(h21.at("h"), 21);
    // The expected numbers repeat the calculation instead of giving rounded decimals, because
    // doubles are compared exactly here: 0.2 A against 0.10714 A is 186.67 % of the limit.
    EXPECT_EQ(h21.at("current").get<double>(), 0.1 * 2.0);
    EXPECT_EQ(h21.at("limit").get<double>(), 2.25 / 21);
    EXPECT_EQ(h21.at("ratio").get<double>(), 0.1 * 2.0 / (2.25 / 21) * 100.0);
    EXPECT_EQ(h21.at("complies"), false);
    // The texts are rounded and use a decimal comma, while the numeric members beside them keep
    // full precision and a point.
    EXPECT_EQ(h21.at("texts"), json::parse(R"({"current":"0,200","limit":"0,107","ratio":"186,67",)"
                                           R"("verdict":"НЕ соотв."})"));
    EXPECT_EQ(h.at("passed"), false);
    // The legacy verdict is a recalculation, and the texts say so as the protocol's verdict line does.
    EXPECT_EQ(h.at("texts"), json::parse(R"({"standard":")" "IEC 61000\u20113\u20112:1995" R"(","I1":"2,000",)"
                                         R"("result":"НЕ ПРОЙДЕН","resultLead":)"
                                         "\"Перерасчёт по правилам IEC 61000\u20113\u20112:1995 (для сравнения с ранее "
                                         "выданными протоколами, не является оценкой соответствия) для класса D\"}"));
    // A section that was not asked for is left out altogether, not given as null.
    EXPECT_FALSE(run.out.find("voltage") != std::string::npos);
}

// Class C takes its limits from the fundamental current and, for order 3, from the power factor as
// well, so this shows that both options get through to the calculation.
TEST_F(EvaluateCommandTest, ClassAndPowerFactorReachTheLimits)
{
    const std::string file = WriteFile("h.json", JsonArray(HarmonicsFixture()));
    // The class is given with an equals sign and in lower case on purpose: both spellings have to
    // work.
    const CliRun run = RunEvaluate({"--json", "--harmonics-values", file, "--class=c", "--power-factor", "0.9"});
    ASSERT_EQ(run.code, 0) << run.err;
    const json orders = json::parse(run.out).at("harmonics").at("orders");
    // Order 2 is limited to 2 % of I1, here 0.04 A. Below, order 4 has no limit in this class and
    // gives null, and order 21 gets 3 %, or 0.06 A.
    EXPECT_EQ(orders.at(0).at("limit").get<double>(), 0.02 * 2.0);
    EXPECT_EQ(orders.at(1).at("limit").get<double>(), protocol::HarmonicLimitC(3, 2.0, 0.9));
    EXPECT_TRUE(orders.at(2).at("limit").is_null());
    EXPECT_EQ(orders.at(19).at("limit").get<double>(), 0.03 * 2.0);
}

TEST_F(EvaluateCommandTest, VoltageValuesGiveTheStableJson)
{
    // Ten values at 100 V and two at 105 V: the reference is 100 V and the last two deviate by 5
    // %. They are 20 ms apart, and the time over the limit is expected as 20, not 40.
    const std::string file = WriteFile("v.json", "[100,100,100,100,100,100,100,100,100,100,105,105]");
    const CliRun run = RunEvaluate({"--voltage-values", file, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The whole output is compared as text, so key order, number format and the newline at the end
    // are all fixed by this test. Adding or moving a member means changing it here.
    EXPECT_EQ(run.out,
              R"({"voltage":{"status":0,"norms":"legacy","N":12,"U0":100,"Dmax":5,"SteadyStateChange":5,"OverLimitTime":20,)"
              R"("verdicts":{"Dmax":false,"SteadyStateChange":false,"OverLimitTime":true},"passed":false,)"
              R"("curve":[0,0,0,0,0,0,0,0,0,0,5,5],"texts":{"standard":")" "IEC 61000\u20113\u20113:1994" R"(",)"
              R"("Dmax":{"value":"5,00","verdict":"НЕ соотв."},)"
              R"("SteadyStateChange":{"value":"5,00","verdict":"НЕ соотв."},)"
              R"("OverLimitTime":{"value":"20","verdict":"соотв."},"result":"НЕ ПРОЙДЕН","resultLead":)"
              "\"Перерасчёт по правилам IEC 61000\u20113\u20113:1994 (для сравнения с ранее выданными протоколами, не "
              "является оценкой соответствия) по dc, dmax и Tmax; Pst и Plt не оценивались\"}}}\n");
}

// Runs both sections through the three outcomes of guarded acceptance: passed, not confirmed and
// failed. A value counts as conforming only if it stays within the limit with the uncertainty
// added, and as failing only if it exceeds the limit with the uncertainty taken off.
TEST_F(EvaluateCommandTest, GuardedAcceptanceLeavesValuesWithinTheUncertaintyUnconfirmed)
{
    // U = 50 %: class A order 3 (2.30 A) conforms at 1.5 A (× 1.5 = 2.25), is not confirmed at 2.0 A
    // (× 1.5 = 3.0, × 0.5 = 1.0); order 5 (1.14 A) fails at 2.3 A (× 0.5 = 1.15). A step held at -3 % leaves
    // dc and dmax unconfirmed; one of -7 % fails them.
    struct Case {
        // Pairs of harmonic order and ratio to the fundamental. Orders not listed are zero.
        std::vector<std::pair<int, double>> ratios;
        // Voltage in volts after the step from 230 V. 229.0 is a change of -0.43 %, 223.1 one of
        // -3 % and 213.9 one of -7 %. Against a dc limit of 3.3 %, 3 × 0.5 = 1.5 and 3 × 1.5 = 4.5
        // lie on either side, while 7 × 0.5 = 3.5 is still above it.
        double level;
        const char* harmonicsResult;
        const char* harmonicsOutcome;
        const char* order3;
        const char* voltageResult;
        const char* voltageOutcome;
    };
    const Case cases[] = {
        {{{3, 1.5}}, 229.0, "ПРОЙДЕН", "passed", "complies", "ПРОЙДЕН", "passed"},
        {{{3, 2.0}},
         223.1,
         "СООТВЕТСТВИЕ НЕ ПОДТВЕРЖДЕНО (порядок 3: значение в пределах расширенной неопределённости U = 50\u00A0% от нормы)",
         "not-confirmed",
         "not-confirmed",
         "СООТВЕТСТВИЕ НЕ ПОДТВЕРЖДЕНО (dmax, dc: значение в пределах расширенной неопределённости U = 50\u00A0% от нормы)",
         "not-confirmed"},
        {{{3, 2.0}, {5, 2.3}}, 213.9, "НЕ ПРОЙДЕН", "failed", "not-confirmed", "НЕ ПРОЙДЕН", "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.harmonicsResult);
        std::vector<double> harmonics(40, 0.0);
        // With a fundamental of 1 A the ratio of an order is also its current in amperes, so 1.5
        // in the table means 1.5 A.
        harmonics[0] = 1.0;
        for (const auto& [order, ratio] : c.ratios)
            harmonics[static_cast<std::size_t>(order - 1)] = ratio;
        std::string voltage = "[";
        // 100 values at 20 ms are 2 s on each level, long enough for both to count as steady
        // states.
        for (int i = 0; i < 200; ++i)
            voltage += (i < 100 ? std::string("230") : std::to_string(c.level)) + ",";
        // The loop leaves a comma after the last value. It is overwritten with the closing
        // bracket, as the reader refuses a trailing comma.
        voltage.back() = ']';
        const CliRun run = RunEvaluate({"--json", "--harmonics-values", WriteFile("h.json", JsonArray(harmonics)),
                                        "--voltage-values", WriteFile("v.json", voltage), "--norms", "current",
                                        "--decision-rule", "guarded", "--harmonics-uncertainty", "50",
                                        "--voltage-uncertainty", "50"});
        // An unconfirmed or failed result does not change the exit code.
        ASSERT_EQ(run.code, 0) << run.err;
        const json out = json::parse(run.out);
        const json& h = out.at("harmonics");
        EXPECT_EQ(h.at("decisionRule"), "guarded");
        EXPECT_EQ(h.at("uncertainty"), 50);
        EXPECT_EQ(h.at("outcome"), c.harmonicsOutcome);
        // "passed" has just two values, so an unconfirmed result counts as not passed. Only
        // "outcome" tells it from a failure.
        EXPECT_EQ(h.at("passed"), std::string(c.harmonicsOutcome) == "passed");
        EXPECT_EQ(h.at("texts").at("result"), c.harmonicsResult);
        EXPECT_EQ(h.at("orders").at(1).at("outcome"), c.order3);
        EXPECT_EQ(h.at("orders").at(1).at("texts").at("verdict"),
                  std::string(c.order3) == "complies" ? "соотв." : "не подтверждено");
        const json& v = out.at("voltage");
        EXPECT_EQ(v.at("outcome"), c.voltageOutcome);
        EXPECT_EQ(v.at("texts").at("result"), c.voltageResult);
        // Holds for the -7 % step too. The voltage goes from one level straight to the other, with
        // no values in between that could add up to a time over the limit.
        EXPECT_EQ(v.at("outcomes").at("tmax"), "complies");
    }
    // Without the uncertainty of a part given, guarded acceptance is refused.
    const CliRun refused = RunEvaluate({"--harmonics-values", WriteFile("h.json", JsonArray(HarmonicsFixture())),
                                        "--norms", "current", "--decision-rule", "guarded"});
    // Exit code 2 means wrong usage. The uncertainty has no default to fall back on, and the
    // message names the option of the part that lacks it.
    EXPECT_EQ(refused.code, 2);
    EXPECT_THAT(refused.err, ::testing::HasSubstr("--harmonics-uncertainty"));
}

// Calls RunCli directly, since RunEvaluate would add "--norms legacy" and hide the default that is
// tested here.
TEST_F(EvaluateCommandTest, WithoutNormsTheMethodInForceIsUsed)
{
    const std::string file = WriteFile("h.json", JsonArray(HarmonicsFixture()));
    for (const std::vector<std::string_view>& args :
         {std::vector<std::string_view>{"evaluate", "--json", "--harmonics-values", file, "--class", "A"},
          std::vector<std::string_view>{"evaluate", "--harmonics-values", file, "--class", "A"}}) {
        // Fresh streams for each pass, so the text of the JSON run cannot satisfy or spoil the
        // checks on the plain one.
        std::ostringstream out, err;
        CommandIo io{out, err};
        EXPECT_EQ(RunCli(args, io), 0) << err.str();
        EXPECT_EQ(out.str().find("\"norms\":\"legacy\""), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("Перерасчёт"), std::string::npos);
        // The JSON command line has six words, the plain one five. The "norms" member exists only
        // in JSON, so it is looked for only there. Adding an argument to the lists above means
        // changing this number.
        if (args.size() == 6)
            EXPECT_NE(out.str().find("\"norms\":\"current\""), std::string::npos) << out.str();
    }
    protocol::EvaluationSettings fresh;
    EXPECT_EQ(fresh.Norms, protocol::NormsMethod::InForce) << "a fresh settings store gives the method in force";
}

TEST_F(EvaluateCommandTest, CurrentNormsGiveTheirMembersAndRefuseSettingsAsUsageErrors)
{
    // 60 values at 230 V and 60 at 221.95 V: the step is 8.05 / 230 = 3.5 %. That is over the dc
    // limit of 3.3 % but under the 6 % set for dmax below, so exactly one of the two is broken.
    std::string values = "[";
    for (int i = 0; i < 120; ++i)
        values += i < 60 ? "230," : "221.95,";
    values.back() = ']';
    const std::string v = WriteFile("v.json", values);
    const std::string h = WriteFile("h.json", JsonArray(HarmonicsFixture()));

    const CliRun run = RunEvaluate({"--json", "--voltage-values", v, "--harmonics-values", h, "--norms", "current",
                                    "--class", "D", "--power", "150", "--dmax-limit", "6"});
    ASSERT_EQ(run.code, 0) << run.err;
    const json out = json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : out.at("voltage").items())
        keys.push_back(key);
    std::vector<std::string> expected{"status", "norms", "N", "U0", "Dmax", "SteadyStateChange",
                                              "OverLimitTime", "Un", "tolerance", "skipped", "steadyStates",
                                              "changes", "dc", "dmax", "tmax", "limits", "verdicts", "outcomes",
                                              "evaluated", "decisionRule", "uncertainty", "outcome", "passed",
                                              "curve", "texts", "flicker"};
    // The parsed object hands out its keys in alphabetical order, so the expected list is sorted
    // as well. This checks which members exist, not the order in which they are printed.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    const json& voltage = out.at("voltage");
    EXPECT_EQ(voltage.at("norms"), "current");
    EXPECT_EQ(voltage.at("limits"), json::parse(R"({"dc":3.3,"dmax":6,"tmax":500})"));
    // The change lies between two steady states. The first ends at index 59 and the second begins
    // at index 60, so the range from `first` to `last` is empty: the step took no values of its
    // own.
    EXPECT_EQ(voltage.at("changes").at(0).at("first"), 60);
    EXPECT_EQ(voltage.at("changes").at(0).at("last"), 59);
    EXPECT_EQ(voltage.at("texts").at("dc"), json::parse(R"({"value":"3,50","verdict":"НЕ соотв."})"));
    EXPECT_EQ(voltage.at("texts").at("result"), "НЕ ПРОЙДЕН");
    // 2.4 s of values: too short for the flickermeter, which says so.
    EXPECT_EQ(voltage.at("flicker"),
              json::parse(R"({"seconds":2.4,"pst":null,"pstReason":"запись короче 10\u00a0с","pinstMax":null,)"
                          R"("aliasBand":{"aboveHz":20,"share":null,"pinst":null},"comparison":null,"plt":null,)"
                          R"("pltReason":"для Plt нужны 12 значений Pst за 10\u00a0мин подряд (2\u00a0ч наблюдения), а )"
                          R"(запись одна и не длиннее 10\u00a0мин"})"));
    EXPECT_EQ(voltage.at("texts").at("pst"),
              json::parse(R"j({"label":"Pst за 2,4\u00a0с (справочно)","value":"не определяется","comparison":"—"})j"));
    const json& harmonics = out.at("harmonics");
    EXPECT_EQ(harmonics.at("norms"), "current");
    EXPECT_EQ(harmonics.at("P"), 150);
    EXPECT_TRUE(harmonics.contains("inputCurrent"));
    // Orders below 0.6 % of the input current are disregarded. The expected value is calculated
    // from the reported current, so it matches exactly.
    EXPECT_EQ(harmonics.at("disregardBelow"), 0.006 * harmonics.at("inputCurrent").get<double>());
    // Class D sets no limit for the even order 2, but does for order 3.
    EXPECT_EQ(harmonics.at("orders").at(0).at("status"), "no-limit");
    EXPECT_EQ(harmonics.at("orders").at(1).at("status"), "applies");
    EXPECT_EQ(harmonics.at("evaluated"), true);

    // No steady state at all: the quantities are null and the section is not evaluated.
    const CliRun none = RunEvaluate({"--json", "--voltage-values", WriteFile("n.json", "[230,240,230,240,230,240,230,240,230,240]"),
                                     "--norms", "current"});
    // Nothing to evaluate is a result, not an error: the code stays 0, and null values with
    // "evaluated" false tell the reader.
    ASSERT_EQ(none.code, 0) << none.err;
    const json n = json::parse(none.out).at("voltage");
    EXPECT_TRUE(n.at("dc").is_null());
    EXPECT_EQ(n.at("evaluated"), false);
    EXPECT_EQ(n.at("texts").at("dmax"), json::parse(R"({"value":"не определено","verdict":"не определено"})"));
    EXPECT_EQ(n.at("texts").at("result"), "НЕ ОЦЕНЕНО");

    // Extra arguments and a part of the message each must give. All of them are added to the same
    // valid harmonics file, so the refusal can only come from the arguments.
    struct Refused {
        std::vector<std::string> args;
        const char* message;
    };
    // Rows without --norms run by the legacy method. They show that options of the current method,
    // such as --nominal-voltage, are checked for their range even when the method chosen does not
    // use them.
    const Refused refused[] = {
        {{"--norms", "current", "--class", "D"}, "нужна заявленная активная мощность P"},
        {{"--norms", "current", "--class", "D", "--power", "600.5"}, "не более 600 Вт"},
        {{"--norms", "modern"}, "--norms: метод legacy или current, а не"},
        {{"--nominal-voltage", "99"}, "--nominal-voltage"},
        {{"--steady-tolerance", "0.04"}, "--steady-tolerance"},
        {{"--dmax-limit", "5"}, "--dmax-limit"},
        {{"--power", "0"}, "--power"},
        // Class C without a usable power factor, in either method (the default 0 made the 3rd-order
        // limit 0): refused naming the option, never evaluated.
        {{"--class", "C"}, "--power-factor: Для класса C нужен коэффициент мощности λ"},
        // A power factor outside 0..100 is refused as `protocol` refuses it, whatever the class.
        {{"--class", "C", "--power-factor", "-0.9"}, "--power-factor: нужно число от 0 до 100"},
        {{"--class", "A", "--power-factor", "250"}, "--power-factor: нужно число от 0 до 100"},
        {{"--norms", "current", "--class", "C", "--power", "25.5"}, "--power-factor: Для класса C"},
    };
    for (const Refused& r : refused) {
        std::vector<std::string> args{"--json", "--harmonics-values", h};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const CliRun bad = RunEvaluate(args);
        EXPECT_EQ(bad.code, ExitUsage) << r.message;
        // Wrong usage leaves the standard output empty even with --json. Data that cannot be read,
        // in contrast, gives a JSON section with an error text.
        EXPECT_EQ(bad.out, "") << r.message;
        EXPECT_NE(bad.err.find(r.message), std::string::npos) << bad.err;
    }
    // The legacy method ignores P, so class D needs none there.
    EXPECT_EQ(RunEvaluate({"--harmonics-values", h, "--class", "D"}).code, 0);
    // Voltage alone needs no λ; class C at most 25 W is not evaluated and needs none either.
    const std::string flat = WriteFile("v10.json", "[230,230,230,230,230,230,230,230,230,230]");
    // The missing power factor matters only when harmonics are evaluated, so the same class C that
    // is refused in the table above is accepted here.
    EXPECT_EQ(RunEvaluate({"--voltage-values", flat, "--class", "C"}).code, 0);
    // 25 W still belongs to the range that is not evaluated. The table above has 25.5 W, which is
    // evaluated and is therefore refused without a power factor.
    const CliRun low = RunEvaluate({"--json", "--harmonics-values", h, "--norms", "current", "--class", "C", "--power", "25"});
    ASSERT_EQ(low.code, 0) << low.err;
    const json c = json::parse(low.out).at("harmonics");
    EXPECT_EQ(c.at("evaluated"), false);
    EXPECT_EQ(c.at("texts").at("result"), "НЕ ОЦЕНЕНО");
    // The current method writes this current with four decimals, "0,0200", where the legacy one
    // writes "0,020".
    EXPECT_EQ(c.at("orders").at(0).at("texts"),
              json::parse(R"({"current":"0,0200","limit":"не задано","ratio":"—","verdict":"НЕ ОЦЕНЕНО"})"));
}

// Feeds five voltage shapes to the current method and checks that the flicker value is reported
// beside the verdict without taking part in it. The legacy method must not report it at all.
TEST_F(EvaluateCommandTest, PstStandsBesideTheCurrentMethodsVerdictAndNeverInIt)
{
    const double pi = 3.141592653589793;
    struct Case {
        const char* name;
        // A plain function pointer, which only lambdas without captures convert to. That is why pi
        // is passed as an argument. Value k is taken at 0.02 * k seconds.
        double (*volts)(std::size_t k, double pi);
        const char* comparison; // null: Pst withheld
    };
    // The steps are 1.3 % down and 0.9 % back up. The ramp falls 4.5 V, just under 2 %, over the
    // whole record. The noise is a fixed function of k, so it is the same in every run. 23 Hz lies
    // above the 20 Hz the message names, so Pst is withheld there.
    const Case cases[] = {
        // ±0.5 % at 8.8 Hz inside a 2 % steady band: dc, dmax and Tmax pass, Pst is far above 1.
        {"8.8 Hz", [](std::size_t k, double p) { return 230.0 * (1.0 + 0.005 * std::sin(2 * p * 8.8 * 0.02 * k)); },
         "above"},
        {"steps", [](std::size_t k, double) { return k < 3000 ? 230.0 : k < 6000 ? 227.0 : 229.0; }, "below"},
        {"ramp", [](std::size_t k, double) { return 230.0 - 0.0005 * static_cast<double>(k); }, "below"},
        {"noise", [](std::size_t k, double) { return 230.0 + 0.05 * std::sin(static_cast<double>(k * k % 9973)); },
         "below"},
        {"23 Hz", [](std::size_t k, double p) { return 230.0 * (1.0 + 0.005 * std::sin(2 * p * 23.0 * 0.02 * k)); },
         nullptr},
    };
    for (const Case& c : cases) {
        // 9000 values at 20 ms are 180 s, enough for a Pst but far from the 2 h that Plt needs.
        // Plt is therefore null in all cases.
        std::vector<double> v(9000);
        for (std::size_t k = 0; k < v.size(); ++k)
            v[k] = c.volts(k, pi);
        const std::string file = WriteFile("f.json", JsonArray(v));
        // The tolerance of 2 % keeps the ±0.5 % swing within one steady state. The verdict then
        // has no voltage change to object to, and flicker is the only thing that stands out.
        const CliRun current = RunEvaluate({"--json", "--voltage-values", file, "--norms", "current",
                                            "--steady-tolerance", "2"});
        ASSERT_EQ(current.code, 0) << c.name << ": " << current.err;
        const json voltage = json::parse(current.out).at("voltage");
        const json& flicker = voltage.at("flicker");
        EXPECT_TRUE(flicker.at("plt").is_null()) << c.name;
        if (c.comparison) {
            EXPECT_TRUE(flicker.at("pst").is_number()) << c.name << ": " << flicker;
            EXPECT_EQ(flicker.at("comparison"), c.comparison) << c.name << ": " << flicker;
        } else {
            EXPECT_TRUE(flicker.at("pst").is_null()) << c.name << ": " << flicker;
            EXPECT_THAT(flicker.at("pstReason").get<std::string>(), ::testing::HasSubstr("выше 20\u00A0Гц")) << c.name;
        }
        // The verdict is the voltage changes' alone.
        const bool conforms = voltage.at("verdicts").at("dc") && voltage.at("verdicts").at("dmax") &&
                              voltage.at("verdicts").at("tmax");
        // The expected verdict is put together from the three voltage verdicts and "evaluated"
        // alone. If Pst were ever mixed into "passed", the 8.8 Hz case would show it: its
        // comparison is "above" and it still has to pass.
        EXPECT_EQ(voltage.at("passed"), conforms && voltage.at("evaluated").get<bool>()) << c.name;
        if (std::string(c.name) == "8.8 Hz")
            EXPECT_EQ(voltage.at("passed"), true) << voltage.at("texts");

        // No --norms here, so RunEvaluate adds the legacy method.
        const CliRun legacy = RunEvaluate({"--json", "--voltage-values", file});
        ASSERT_EQ(legacy.code, 0) << legacy.err;
        EXPECT_FALSE(json::parse(legacy.out).at("voltage").contains("flicker")) << c.name;
    }
}

// The reader of value files follows the JSON grammar strictly, with three strings allowed in place
// of numbers. Each broken file must be refused with its own message, both on the error stream and
// in the JSON section.
TEST_F(EvaluateCommandTest, ValueFilesTakeWhatValuesWritesAndRejectWhatIsNotAnArrayOfNumbers)
{
    // Zeros make every deviation not a number; the strings stand for it in both directions.
    const std::string ok =
        WriteFile("ok.json", " [\n 0, 0.0, -0 ,0e0,0E+1,0.0e-3,0,0,0,0, \"inf\", \"-inf\",\"nan\"]\n");
    // Spaces, line breaks and all spellings of zero, with a sign, a fraction or an exponent, are
    // valid JSON and must be read without complaint.
    const CliRun run = RunEvaluate({"--json", "--voltage-values", ok, "--stationarity", "1"});
    ASSERT_EQ(run.code, 0) << run.err;
    const json v = json::parse(run.out).at("voltage");
    // Ten spellings of zero and three strings: the strings count as values too.
    EXPECT_EQ(v.at("N"), 13);
    EXPECT_EQ(v.at("SteadyStateChange"), "nan");
    EXPECT_EQ(v.at("texts").at("SteadyStateChange").at("value"), "не число");

    struct Bad {
        const char* content;
        const char* error;
    };
    const Bad bad[] = {
        {"", "ожидался знак «[»"},
        {"{\"values\":[1]}", "ожидался знак «[»"},
        {"[1,]", "ожидалось число"},
        {"[1 2]", "ожидалась «,» или «]»"},
        {"[01]", "ожидалась «,» или «]»"},
        {"[1.]", "ожидалась цифра после «.»"},
        {"[1e]", "ожидалась цифра порядка числа"},
        {"[\"12\"]", "строкой может быть только"},
        {"[null]", "ожидалось число"},
        {"[1e999]", "число слишком велико"},
        {"[1] x", "лишний текст после массива"},
        {"[1,\n2,,3]", "(строка 2, знак 3)"},
    };
    for (const Bad& b : bad) {
        const std::string file = WriteFile("bad.json", b.content);
        const CliRun failed = RunEvaluate({"--json", "--voltage-values", file});
        // Code 1 stands for data that could not be read, 2 for wrong usage.
        EXPECT_EQ(failed.code, 1) << b.content;
        EXPECT_NE(failed.err.find(b.error), std::string::npos) << b.content << " -> " << failed.err;
        const json v = json::parse(failed.out).at("voltage");
        // The status stays 0 for a value file that cannot be read, so a reader of the JSON has to
        // look for "error" as well. A missing archive gives 2 in the archive tests.
        EXPECT_EQ(v.at("status"), 0) << b.content;
        EXPECT_NE(v.at("error").get<std::string>().find(b.error), std::string::npos) << b.content;
    }
}

TEST_F(EvaluateCommandTest, ValueFilesAreBounded)
{
    // A device, a pipe and a folder are not value files; a file past the cap is not read into memory.
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no /dev/zero and no named pipes in the file system (mkfifo)";
#endif
    const std::string big = WriteFile("big.json", "[");
    // Growing the file fills it with zero bytes, so 64 MiB plus one byte are there without being
    // written from memory. One byte over the cap is enough to show the exact border.
    std::filesystem::resize_file(big, (64u << 20) + 1);
    const std::string fifo = WriteFile("pipe.json", "");
    // WriteFile was used only to get a path in the test's folder. The file has to go again,
    // because mkfifo fails when the name exists.
    std::filesystem::remove(fifo);
#ifndef _WIN32
    // Nothing ever writes to this pipe. Opening it for reading would wait for a writer, so the
    // command must look at the kind of file first. If it did not, the test would hang instead of
    // failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
    const std::string folder = std::filesystem::path(big).parent_path().string();
    const std::pair<std::string, const char*> cases[] = {
        {"/dev/zero", "это устройство, а не файл значений"},
        {fifo, "это именованный канал (FIFO), а не файл значений"},
        {folder, "это папка, а не файл значений"},
        {big, "файл больше 64 МиБ — слишком велик для файла значений"},
    };
    for (const auto& [file, error] : cases) {
        const CliRun run = RunEvaluate({"--json", "--voltage-values", file});
        EXPECT_EQ(run.code, 1) << file;
        // The message starts with the path, which tells the user which of several files is meant.
        EXPECT_NE(run.err.find(file + ": " + error), std::string::npos) << file << " -> " << run.err;
    }
}

TEST_F(EvaluateCommandTest, TooFewValuesAreADataFormatErrorAtTheFirstMissingIndex)
{
    // Harmonics need 40 values and voltage at least 10. Indexes count from 0, so with 25 and 9
    // values the first missing ones are 25 and 9.
    const std::string h = WriteFile("h.json", JsonArray(std::vector<double>(25, 0.5)));
    const std::string v = WriteFile("v.json", JsonArray(std::vector<double>(9, 230.0)));
    const CliRun run = RunEvaluate({"--json", "--harmonics-values", h, "--voltage-values", v});
    EXPECT_EQ(run.code, 1);
    // Both sections report their own error in the same run: the first failure does not stop the
    // second part. Parsed objects are compared, so the key order plays no role here.
    EXPECT_EQ(json::parse(run.out), json::parse(R"({"harmonics":{"status":0,"error":"Неверный формат данных.",)"
                                                R"("index":25},"voltage":{"status":0,)"
                                                R"("error":"Неверный формат данных.","index":9}})"));
    EXPECT_NE(run.err.find("Неверный формат данных. (не прочитано значение 25)"), std::string::npos) << run.err;
}

TEST_F(EvaluateCommandTest, OnePartFailingStillGivesTheOther)
{
    const std::string v = WriteFile("v.json", "[230,230,230,230,230,230,230,230,230,230]");
    // The missing file costs the whole run its success code, yet the voltage section must be as
    // complete as if it had been asked for alone.
    const CliRun run = RunEvaluate({"--json", "--harmonics-values", (m_dir / "missing.json").string(),
                                    "--voltage-values", v});
    EXPECT_EQ(run.code, 1);
    const json out = json::parse(run.out);
    EXPECT_EQ(out.at("harmonics").at("status"), 0);
    EXPECT_NE(out.at("harmonics").at("error").get<std::string>().find(": файл не найден"), std::string::npos);
    EXPECT_EQ(out.at("voltage").at("passed"), true);
    EXPECT_EQ(out.at("voltage").at("N"), 10);
}

TEST_F(EvaluateCommandTest, UsageErrors)
{
    const std::string values = WriteFile("v.json", "[1,2,3,4,5,6,7,8,9,10]");
    // Besides plain nonsense, the list covers rules that are easy to lose: a number must use up
    // its whole text ("10x"), a part takes one source only, an option may not be repeated, and an
    // archive needs a readable time after the "@".
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--json"},
        {"--voltage-values", values, "--stationarity", "0"},
        {"--voltage-values", values, "--stationarity", "26"},
        {"--voltage-values", values, "--stationarity", "10x"},
        {"--voltage-values", values, "--stationarity", "-1"},
        {"--harmonics-values", values, "--class", "E"},
        {"--harmonics-values", values, "--class", "AB"},
        {"--harmonics-values", values, "--power-factor", "0,9,5"},
        {"--harmonics-values", values, "--power-factor", "nan"},
        {"--harmonics-values", values, "--power-factor", ""},
        {"--harmonics-values", values, "--harmonics", "a.IM2@2024-01-01 00:00:00"},
        {"--voltage-values", values, "--voltage-values", values},
        {"--voltage", "archive.IM2"},
        {"--voltage", "archive.IM2@yesterday"},
        {"--voltage-values", values, "extra"},
        {"--voltage-values", values, "--frobnicate"},
        {"--voltage-values"},
    };
    for (const auto& args : cases) {
        // The brackets make empty arguments and those with spaces visible in a failure message.
        std::string joined;
        for (const std::string& a : args)
            joined += "[" + a + "] ";
        const CliRun run = RunEvaluate(args);
        EXPECT_EQ(run.code, 2) << joined;
        EXPECT_EQ(run.out, "") << joined;
        EXPECT_NE(run.err.find("Вызов: pelmatic-cli evaluate"), std::string::npos) << joined;
    }
}

TEST_F(EvaluateCommandTest, HumanOutputPrintsTheProtocolTexts)
{
    const std::string h = WriteFile("h.json", JsonArray(HarmonicsFixture()));
    // 96.5 V against 100 V is a drop of 3.5 %. Dmax is printed without a sign, the steady-state
    // change with a real minus sign (U+2212), not a hyphen.
    const std::string v = WriteFile("v.json", "[100,100,100,100,100,100,100,100,100,100,96.5,96.5]");
    const CliRun run = RunEvaluate({"--harmonics-values", h, "--voltage-values", v, "--stationarity", "5"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The fragments include the leading spaces and, for whole rows, the line end, so column widths
    // are checked too. Their order in the output is not. No class is given, and class A is what
    // must be printed; there 0.02 A against 1.08 A is 1.85 %.
    for (const char* line : {
             "  1   2,000\n",
             "  2   0,020           1,080           1,85            соотв.\n",
             "  21  0,200           0,107           186,67          НЕ соотв.\n",
             "  Перерасчёт по правилам IEC 61000\u20113\u20112:1995 (для сравнения с ранее выданными протоколами, не "
             "является оценкой соответствия) для класса A: НЕ ПРОЙДЕН\n",
             "критерий стационарности 5 %/с, значений: 12, U0 = 100,00\u00A0В\n",
             "  Dmax, %                         3,50        соотв.\n",
             "  Установившееся изменение, %     \u22123,50       соотв.\n",
             "  Время превышения 3 %, мс        20          соотв.\n",
             "  Перерасчёт по правилам IEC 61000\u20113\u20113:1994 (для сравнения с ранее выданными протоколами, не "
             "является оценкой соответствия) по dc, dmax и Tmax; Pst и Plt не оценивались: ПРОЙДЕН\n",
         })
        EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << run.out;
}

// The designation each method's setting gives is what the text and the JSON texts name, as the page does;
// the other method's setting does not reach it.
TEST_F(EvaluateCommandTest, TheStandardsAreNamedByTheDesignationSettings)
{
    const std::string h = WriteFile("h.json", JsonArray(HarmonicsFixture()));
    const std::string v = WriteFile("v.json", "[100,100,100,100,100,100,100,100,100,100,96.5,96.5]");
    // All four settings are passed in every run, so a method that read the other one's setting
    // would print the wrong name. The second value has outer spaces, quotes and markup characters:
    // the spaces must be trimmed and the rest must come through unescaped.
    const std::vector<std::string> designations = {
        "--designation-3-2", "ГОСТ IEC 61000-3-2-2021 (IEC 61000-3-2:2018+A1:2020)",
        "--designation-3-3", "  ГОСТ «3-3» & <33>  ",
        "--designation-3-2-legacy", "ГОСТ Р 51317.3.2-99 (IEC 61000-3-2:1995)",
        "--designation-3-3-legacy", "ГОСТ Р 51317.3.3-99",
    };
    // The expected names carry non-breaking hyphens (U+2011) where the settings have ordinary
    // ones, so a designation is not split at the end of a line.
    const struct {
        const char* norms;
        const char* harmonics;
        const char* voltage;
    } cases[] = {
        {"current", "ГОСТ IEC 61000\u20113\u20112\u20112021 (IEC 61000\u20113\u20112:2018+A1:2020)", "ГОСТ «3\u20113» & <33>"},
        {"legacy", "ГОСТ Р 51317.3.2\u201199 (IEC 61000\u20113\u20112:1995)", "ГОСТ Р 51317.3.3\u201199"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.norms);
        std::vector<std::string> args = {"--harmonics-values", h, "--voltage-values", v, "--norms", c.norms, "--power", "100"};
        args.insert(args.end(), designations.begin(), designations.end());
        const CliRun text = RunEvaluate(args);
        ASSERT_EQ(text.code, 0) << text.err;
        // The commas around the name prove that it stands there whole and trimmed.
        EXPECT_NE(text.out.find(", " + std::string(c.harmonics) + ", класс A"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(", " + std::string(c.voltage) + ", "), std::string::npos) << text.out;
        // The same arguments are used again, so the plain text and the JSON are checked for
        // identical input.
        args.push_back("--json");
        const CliRun run = RunEvaluate(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const json doc = json::parse(run.out);
        EXPECT_EQ(doc.at("harmonics").at("texts").at("standard"), c.harmonics);
        EXPECT_EQ(doc.at("voltage").at("texts").at("standard"), c.voltage);
    }
    // Empty gives the default back.
    const CliRun reset = RunEvaluate({"--json", "--voltage-values", v, "--norms", "current", "--designation-3-3", ""});
    ASSERT_EQ(reset.code, 0) << reset.err;
    EXPECT_EQ(json::parse(reset.out).at("voltage").at("texts").at("standard"),
              "ГОСТ IEC 61000\u20113\u20113\u20112015 (IEC 61000\u20113\u20113:2013)");
}

// Column A, one value per row, as the export writes it; the built-in Excel reads text workbooks too.
std::string CsvColumn(const std::vector<std::string>& cells)
{
    // Nothing is quoted here. A cell that contains a comma must bring its own quotes, or it would
    // be split into two columns.
    std::string text;
    for (const std::string& cell : cells)
        text += cell + "\n";
    return text;
}

TEST_F(EvaluateCommandTest, WorkbookSourcesReadColumnAAsTheSectionsDo)
{
    // The same numbers as HarmonicsFixture, but as cell texts, so that the workbook and the value
    // file can be expected to give identical output.
    std::vector<std::string> harmonics(40, "0.01");
    harmonics[0] = "2";
    harmonics[20] = "0.1";
    const std::string hBook = WriteFile("h.csv", CsvColumn(harmonics));
    const std::string hValues = WriteFile("h.json", JsonArray(HarmonicsFixture()));
    // The voltage column ends at its first cell without a number when no number follows it.
    const std::string vBook =
        WriteFile("v.csv", CsvColumn({"100", "100", "100", "100", "100", "100", "100", "100", "100", "100", "105",
                                      "105", "конец", "", "итог"}));
    const std::string vValues = WriteFile("v.json", "[100,100,100,100,100,100,100,100,100,100,105,105]");

    // Excel's "Unicode text" (UTF-16 with its byte order mark, either byte order) reads the same.
    std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
    // Each character becomes two bytes by adding a zero byte after or before it. This is correct
    // only while the column is plain ASCII, as it is here.
    for (const char c : CsvColumn(harmonics)) {
        utf16le += std::string{c, '\0'};
        utf16be += std::string{'\0', c};
    }
    for (const std::string& bytes : {utf16le, utf16be}) {
        const CliRun utf16 = RunEvaluate({"--json", "--harmonics", WriteFile("h16.txt", bytes), "--class", "A"});
        const CliRun utf8 = RunEvaluate({"--json", "--harmonics", hBook, "--class", "A"});
        ASSERT_EQ(utf16.code, 0) << utf16.err;
        // The file name does not appear in the output, so the results of two different files can
        // be compared byte by byte.
        EXPECT_EQ(utf16.out, utf8.out);
    }

    const CliRun fromBooks = RunEvaluate({"--json", "--harmonics", hBook, "--class", "A", "--voltage", vBook});
    // The class is left out here and given as A in the other run. Equal outputs therefore also
    // show that A is the default.
    const CliRun fromValues = RunEvaluate({"--json", "--harmonics-values", hValues, "--voltage-values", vValues});
    ASSERT_EQ(fromBooks.code, 0) << fromBooks.err;
    EXPECT_EQ(fromBooks.out, fromValues.out);
    EXPECT_EQ(json::parse(fromBooks.out).at("voltage").at("N"), 12);

    struct Case {
        std::vector<std::string> cells;
        std::size_t index;
    };
    std::vector<std::string> gap = harmonics;
    gap[24] = "";
    std::vector<std::string> text = harmonics;
    text[3] = "\"0,5\""; // a number typed with a comma is text
    // Three ways to lose a value: an empty cell in the middle, a text in place of a number, and a
    // column that is too short. The index is the first one without a number, counted from 0, so 24
    // means cell A25.
    for (const Case& c : {Case{gap, 24}, Case{text, 3}, Case{{"2", "0.01"}, 2}}) {
        const CliRun run = RunEvaluate({"--json", "--harmonics", WriteFile("bad.csv", CsvColumn(c.cells))});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(json::parse(run.out).at("harmonics"),
                  json::parse(R"({"status":0,"error":"Неверный формат данных.","index":)" + std::to_string(c.index) +
                              "}"));
    }

    // Without a time after "@" the path is taken as a workbook, not as an archive.
    const CliRun missing = RunEvaluate({"--json", "--voltage", (m_dir / "missing.xlsx").string()});
    EXPECT_EQ(missing.code, 1);
    const json v = json::parse(missing.out).at("voltage");
    EXPECT_EQ(v.at("status"), 0);
    EXPECT_NE(v.at("error").get<std::string>().find("missing.xlsx"), std::string::npos);
}


// A voltage column has no fixed length, so a cell without a number can be the end or a hole. What
// decides is whether numbers follow: if they do, the column is refused, as otherwise the rest of
// the record would be dropped without notice.
TEST_F(EvaluateCommandTest, AVoltageColumnWithAGapOfAnyKindIsRefusedNamingItsFirstCell)
{
    using namespace pelmatic::testing;
    // Tries every kind of cell a format can hold, at three gap lengths, so that a reader that
    // looks only one cell ahead would be caught by the longer gaps.
    for (const BookFormat format : {BookFormat::Csv, BookFormat::Xlsx, BookFormat::Ods}) {
        for (const CellFill fill : FillsOf(format)) {
            for (const std::size_t length : {1u, 2u, 10u}) {
                const std::string name = std::string(NameOf(fill)) + " x" + std::to_string(length) + ExtensionOf(format);
                SCOPED_TRACE(name);
                // 12 numbers fill rows 1 to 12, so the gap begins at A13, whatever its length. The
                // message must name this cell and count the 5 numbers that come after the gap.
                const std::string cut =
                    WriteFile("cut " + name, ColumnBook(format, Numbers(12) + Cells(length, fill) + Numbers(5, 200)));
                const CliRun refused = RunEvaluate({"--voltage", cut});
                EXPECT_EQ(refused.code, 1) << refused.out;
                EXPECT_NE(refused.err.find(cut + ": Неверный формат данных. (ячейка A13"), std::string::npos)
                    << refused.err;
                EXPECT_NE(refused.err.find("снова числа (5): значения напряжения прерваны"), std::string::npos)
                    << refused.err;
                EXPECT_EQ(refused.out, "");

                // A column that simply ends at such cells is read up to them.
                const std::string ends = WriteFile("ends " + name, ColumnBook(format, Numbers(12) + Cells(length, fill)));
                // The same cells without numbers behind them are a normal end, and the 12 values
                // before them are used.
                const CliRun read = RunEvaluate({"--json", "--voltage", ends});
                ASSERT_EQ(read.code, 0) << read.err;
                EXPECT_EQ(json::parse(read.out).at("voltage").at("N"), 12);
            }
        }
    }
}

// tests/data/workbook/gaps.xls, saved by LibreOffice Calc as "Excel 97": in each column from A on, 12
// numbers, a gap of 1, 2 and 10 cells of one kind (formatted empty cells, texts, errors, booleans, dates,
// formulas, unwritten cells, in this order), then 5 numbers. FreeXL reads no formula's result (a gap)
// and a boolean as the number 1, which the voltage bounds refuse.
TEST(XlsColumns, AGapOfAnyKindIsFoundInAnExcel97Workbook)
{
    using office::Variant;
    const std::string path = std::string(PELMATIC_TEST_DATA_DIR) + "/workbook/gaps.xls";
    auto session = std::make_shared<ooxml::Session>();
    const office::excel::Application excel(office::DispatchDriver(ooxml::CreateExcelApplication(session), nullptr));
    // The arguments follow the order of Excel's Workbooks.Open and have no names here, so the two
    // Missing values are needed to keep those after them in their places.
    const office::excel::Workbook workbook = excel.Workbooks().Open(
        path, Variant::I4(0), Variant::Bool(false), Variant::I4(1), Variant::Missing(), Variant::Missing(),
        Variant::Bool(true), Variant::I4(2), Variant::String("."), Variant::Bool(true), Variant::Bool(true),
        Variant::I4(1), Variant::Bool(false));
    const office::excel::Worksheet sheet = workbook.Worksheets().Item(Variant::I4(1));
    // The order of both lists is that of the columns in the file. Column / 3 picks the kind and
    // column % 3 the length: column 10 is K, with 10 / 3 = 3 for boolean and 10 % 3 = 1 for a gap
    // of 2 cells.
    const char* const kinds[] = {"empty", "text", "error", "boolean", "date", "formula", "missing"};
    const int lengths[] = {1, 2, 10};
    for (int column = 0; column < 21; ++column) {
        const std::string letter(1, static_cast<char>('A' + column));
        SCOPED_TRACE(letter + ": " + kinds[column / 3] + " x" + std::to_string(lengths[column % 3]));
        const office::excel::Range cells = sheet.Range(Variant::String(letter + "1"), Variant::String(letter + "1"));
        std::vector<double> values;
        // The number of values read so far is also the offset of the next cell from row 1, so the
        // loop stops at the first cell without a number.
        while (const std::optional<double> value = office::excel::ReadCellValue(cells, static_cast<std::uint32_t>(values.size())))
            values.push_back(*value);
        // Booleans arrive as the number 1, so there is no gap and all 12 + length + 5 cells are
        // read. The check of the values then has to find the break, at index 12, the first
        // boolean.
        if (column / 3 == 3) {
            EXPECT_EQ(values.size(), 12u + lengths[column % 3] + 5);
            EXPECT_EQ(protocol::CheckVoltageValues(values).Index, 12u);
            continue;
        }
        EXPECT_EQ(values.size(), 12u);
        // Goes on from the first cell after the 12 values and has to find the 5 numbers behind the
        // gap.
        EXPECT_THAT(protocol::InterruptedColumnText(cells, values.size(), path),
                    ::testing::EndsWith("снова числа (5): значения напряжения прерваны"));
    }
}
TEST_F(EvaluateCommandTest, AVoltageColumnFillingTheSheetIsRefusedAsTooManyValues)
{
    // One row short of the sheet's end the column still ends at an empty cell; at the last row its
    // end cannot be seen.
    std::string column;
    // The loop stops one row short of the sheet's size. The two alternating values keep the column
    // from being constant.
    for (std::uint32_t i = 0; i + 1 < protocol::SheetRowCount; ++i)
        column += i % 2 ? "230.1\n" : "230\n";
    const std::string fits = WriteFile("fits.csv", column);
    const std::string full = WriteFile("full.csv", column + "230\n");

    const CliRun accepted = RunEvaluate({"--json", "--voltage", fits});
    ASSERT_EQ(accepted.code, 0) << accepted.err;
    EXPECT_EQ(json::parse(accepted.out).at("voltage").at("N"), protocol::SheetRowCount - 1);

    const CliRun refused = RunEvaluate({"--json", "--voltage", full});
    EXPECT_EQ(refused.code, 1);
    const std::string error = json::parse(refused.out).at("voltage").at("error").get<std::string>();
    // Position 0: the message begins with the path of the workbook.
    EXPECT_EQ(error.find(full + ": Неверный формат данных."), 0u) << error;
    EXPECT_NE(error.find("слишком много значений"), std::string::npos) << error;
}

// Neither the numbers read nor those written may depend on the process locale. Under a Russian
// locale the C and C++ library functions expect and print a decimal comma, which would break the
// JSON and cut "0.5" short after the 0.
TEST_F(EvaluateCommandTest, OutputIsTheSameUnderACommaLocale)
{
    const std::string h = WriteFile("h.json", JsonArray(HarmonicsFixture()));
    const std::string v = WriteFile("v.json", "[230.5,230.5,230.5,230.5,230.5,230.5,230.5,230.5,230.5,230.5,241.25]");
    const std::vector<std::vector<std::string>> runs = {
        {"--json", "--harmonics-values", h, "--voltage-values", v},
        {"--harmonics-values", h, "--voltage-values", v, "--power-factor", "0.5"},
    };
    // These runs must be made before the locale is changed, as they are what the later ones are
    // compared with.
    std::vector<CliRun> expected;
    for (const auto& args : runs)
        expected.push_back(RunEvaluate(args));

    // Puts the C locale back whatever happens.
    struct RestoreLocale {
        // Done in a destructor because a failed ASSERT leaves the test early. The locale belongs
        // to the whole process, so the tests that follow would otherwise run under the Russian
        // one.
        ~RestoreLocale()
        {
            std::locale::global(std::locale::classic());
            std::setlocale(LC_ALL, "C");
        }
    } restore;
#ifdef _WIN32
    // The C runtime's name of the Russian locale; the C++ library of this build knows only "C".
    ASSERT_NE(std::setlocale(LC_ALL, "Russian_Russia.1251"), nullptr) << "no Russian locale in the C runtime";
#else
    // scripts/install-deps generates this locale; its decimal separator is a comma.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is not installed";
    // Must come after the check above: the constructor throws when the locale is not installed,
    // while the check fails with a message that says what is missing.
    std::locale::global(std::locale("ru_RU.UTF-8"));
#endif
    std::vector<CliRun> russian;
    for (const auto& args : runs)
        russian.push_back(RunEvaluate(args));

    for (std::size_t k = 0; k < runs.size(); ++k) {
        EXPECT_EQ(russian[k].code, 0) << russian[k].err;
        EXPECT_EQ(russian[k].out, expected[k].out);
    }
    // The comma in the plain text is the command's own choice and not the locale's. The comparison
    // above has already shown the same text under the C locale.
    EXPECT_NE(russian[1].out.find("U0 = 230,50\u00A0В"), std::string::npos) << russian[1].out;
}

// Adds a generated archive to the folder of the base fixture. The image stays in memory beside the
// file, so the tests can ask for records by the times they really have.
class EvaluateArchiveTest : public EvaluateCommandTest {
protected:
    void SetUp() override
    {
        // Must run first, because it creates the folder the archive is written to.
        EvaluateCommandTest::SetUp();
        sample::SampleOptions options;
        // A fixed seed gives the same records in each run, so a failure can be repeated.
        options.Seed = 5;
        options.Records = 3;
        m_image = sample::BuildSampleImage(options);
        m_archive = (m_dir / "sample.IM2").string();
        // The function returns an error text, empty on success. A fatal failure in SetUp keeps the
        // test itself from running on an archive that is not there.
        ASSERT_EQ(sample::WriteFileAtomically(m_archive, m_image.Bytes), "");
    }

    std::string At(const sample::SampleRecord& record) const
    {
        // Builds the "path@time" form the command expects. The time is decoded from the record's
        // own word, so it names exactly one of the generated records.
        return m_archive + "@" + FormatRecordTime(archive::DecodeDeviceTime(record.TimeWord));
    }

    sample::SampleImage m_image;
    std::string m_archive;
};

// Evaluates each record twice, once through the command and once by calling the extraction and
// evaluation functions directly, and requires equal numbers. The command may format results but
// must not calculate differently.
TEST_F(EvaluateArchiveTest, ArchiveRecordsAreEvaluatedAsTheProtocolEvaluatesThem)
{
    for (std::size_t r = 0; r < m_image.Voltage.size(); ++r) {
        SCOPED_TRACE(r);
        const sample::SampleRecord& v = m_image.Voltage[r];
        const sample::SampleRecord& h = m_image.Harmonics[r];
        const CliRun run = RunEvaluate({"--json", "--voltage", At(v), "--stationarity", "7", "--harmonics", At(h),
                                        "--class", "B"});
        ASSERT_EQ(run.code, 0) << run.err;
        const json out = json::parse(run.out);

        archive::VoltageValues voltage;
        archive::HarmonicValues harmonics;
        // The voltage selection comes first and the harmonics one second, and 0 means that both
        // were read.
        ASSERT_EQ(archive::ExtractSelectedRecords({archive::DecodeDeviceTime(v.TimeWord), m_archive},
                                                  {archive::DecodeDeviceTime(h.TimeWord), m_archive},
                                                  &voltage, &harmonics),
                  0u);

        // The 7 must stay equal to the --stationarity value on the command line above, or the two
        // sides judge by different criteria.
        const protocol::VoltageEvaluation ve = protocol::EvaluateVoltageValues(voltage, 7);
        const json& jv = out.at("voltage");
        EXPECT_EQ(jv.at("N"), 9000);
        EXPECT_EQ(jv.at("U0").get<double>(), ve.Results.ReferenceVoltage);
        EXPECT_EQ(jv.at("Dmax").get<double>(), ve.Results.Dmax);
        EXPECT_EQ(jv.at("SteadyStateChange").get<double>(), ve.Results.SteadyStateChange);
        EXPECT_EQ(jv.at("OverLimitTime"), ve.Results.OverLimitTime);
        EXPECT_EQ(jv.at("texts").at("result"), ve.Results.ResultText);
        ASSERT_EQ(jv.at("curve").size(), 9000u);
        // ASSERT stops at the first difference; otherwise one shifted curve would print thousands
        // of failures. Number is needed because a value that is not finite stands in the JSON as a
        // string.
        for (std::size_t j = 0; j < 9000; ++j)
            ASSERT_EQ(Number(jv.at("curve").at(j)), ve.DeviationCurve[j]) << j;

        // Class and power factor have to match the command line above: class B, and 0.0 because no
        // --power-factor was given.
        const protocol::HarmonicsSectionResult he = protocol::JudgeHarmonicsLegacy(harmonics, protocol::DeviceClassB, 0.0);
        const json& jh = out.at("harmonics");
        EXPECT_EQ(jh.at("I1").get<double>(), harmonics.at(0));
        ASSERT_EQ(jh.at("orders").size(), 39u);
        for (std::size_t k = 0; k < 39; ++k) {
            // Index k is order k + 2 on both sides.
            EXPECT_EQ(jh.at("orders").at(k).at("current").get<double>(), he.Orders[k].Current);
            EXPECT_EQ(jh.at("orders").at(k).at("texts").at("verdict"), he.Orders[k].VerdictText);
        }
        EXPECT_EQ(jh.at("passed"), he.Passed);
    }
}

TEST_F(EvaluateArchiveTest, ArchiveFailuresGiveTheirStatus)
{
    // The archive itself is missing. The section then holds only its status, with no error text or
    // index, and the path goes to the error stream.
    const std::string missing = (m_dir / "missing.IM2").string() + "@2006-01-01 00:00:00";
    CliRun run = RunEvaluate({"--json", "--harmonics", missing});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "{\"harmonics\":{\"status\":2}}\n");
    EXPECT_NE(run.err.find("missing.IM2"), std::string::npos);

    // A record time the archive does not hold: no values, so the first read fails.
    run = RunEvaluate({"--json", "--voltage", m_archive + "@1999-01-01 00:00:00"});
    EXPECT_EQ(run.code, 1);
    // The archive is readable here, so the status is 0. The record is missing, which shows as a
    // first value, index 0, that cannot be read.
    EXPECT_EQ(json::parse(run.out),
              json::parse(R"({"voltage":{"status":0,"error":"Неверный формат данных.","index":0}})"));
    EXPECT_NE(run.err.find("не найдена"), std::string::npos) << run.err;

    // A voltage time names no harmonics record.
    run = RunEvaluate({"--json", "--harmonics", At(m_image.Voltage[0])});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(json::parse(run.out).at("harmonics").at("index"), 0);

    // The extension in another letter case still names an archive when a time follows.
    const std::string lower = (m_dir / "copy.im2").string();
    fs::copy_file(m_archive, lower);
    // At() would name the original archive, so the argument for the copy is put together by hand.
    run = RunEvaluate({"--json", "--harmonics",
                       lower + "@" + FormatRecordTime(archive::DecodeDeviceTime(m_image.Harmonics[0].TimeWord))});
    EXPECT_EQ(run.code, 0) << run.err;
}

} // namespace
} // namespace pelmatic::cli
