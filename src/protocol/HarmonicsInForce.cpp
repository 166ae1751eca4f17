// Harmonic current limits and judgement by IEC 61000-3-2 as in force: the per-watt class D limits, the
// low-power rules of classes C and D, and the disregard rule for small harmonics.

#include "protocol/HarmonicsInForce.h"

#include "protocol/DecisionRule.h"
#include "protocol/EvaluationSettings.h"
#include "protocol/HarmonicLimits.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/StandardDesignations.h"

#include <cmath>

namespace pelmatic::protocol {

namespace {

// mA/W for orders 3, 5, 7, 9, 11.
constexpr double ClassDLowOrderCoefficients[5] = {3.4, 1.9, 1.0, 0.5, 0.35};

double ClassDCoefficient(int h)
{
    // Needs an odd order from 3 up, which the caller ensures: 3 maps to index 0 and 11 to index 4.
    // Order 13 takes the formula, 3.85 / 13 ≈ 0.296 mA/W.
    return h <= 11 ? ClassDLowOrderCoefficients[(h - 3) / 2] : 3.85 / h;
}

} // namespace

double HarmonicLimitDPerWatt(int h, double power)
{
    // Must precede the coefficient lookup: order 1 would index before the table, and an even order
    // would silently take its lower neighbour's coefficient.
    if (h < 3 || h > 39 || h % 2 == 0)
        return NoLimit;
    // The division by 1000 turns milliamperes into amperes. Order 11 at 150 W gives 0.35 × 150 /
    // 1000 = 0.0525 A, under its class A cap of 0.33 A; order 3 at 1000 W gives 3.4 A and is cut
    // to 2.30 A.
    const double perWatt = ClassDCoefficient(h) * power / 1000.0;
    const double cap = HarmonicLimitA(h);
    return perWatt < cap ? perWatt : cap;
}

double InputCurrent(std::span<const double, 40> values)
{
    double sum = 0.0;
    // Index 0 holds the fundamental in amperes and the rest are ratios to it, so the sum starts at
    // 1 and the fundamental is factored out of the root. With 2 A and a single ratio of 0.75 the
    // result is 2 × √1.5625 = 2.5 A.
    for (std::size_t i = 1; i < values.size(); ++i)
        sum += values[i] * values[i];
    return values[0] * std::sqrt(1.0 + sum);
}

double DisregardThreshold(double inputCurrent)
{
    const double share = DisregardFraction * inputCurrent;
    // The larger of the two wins. With the 0.6 % and 5 mA that the method text states, 2 A gives
    // 12 mA, while 0.5 A gives 3 mA and is raised to 5 mA.
    return share < DisregardFloor ? DisregardFloor : share;
}

double ApparentPower(double nominalVoltage, double inputCurrent)
{
    return nominalVoltage * inputCurrent;
}

SettingsRefusal CheckDeclaredPower(const EvaluationSettings& s, std::span<const double> values)
{
    // An empty refusal means there is no objection. The size test also has to come before
    // first<40>(), which requires that many values.
    if (s.Norms != NormsMethod::InForce || !s.ActivePower || values.size() < HarmonicValueCount ||
        (s.DeviceClass != DeviceClassC && s.DeviceClass != DeviceClassD))
        return {};
    const double current = InputCurrent(values.first<40>());
    const double apparent = ApparentPower(s.NominalVoltage, current);
    // With the factor of 1.1 that the message names, 230 V × 2 A = 460 VA allows a declared power
    // up to and including 506 W. The negated comparison also lets through a value that is not a
    // number.
    if (!(*s.ActivePower > DeclaredPowerMargin * apparent))
        return {};
    return {SettingsField::ActivePower,
            "заявленная активная мощность P = " + FormatFixed(*s.ActivePower, 1) + " Вт больше 1.1 × S: по записи "
            "полная мощность S = Un × I = " + FormatFixed(s.NominalVoltage, 1) + " В × " + FormatFixed(current, 3) +
                " А = " + FormatFixed(apparent, 1) + " В·А (I = I1·√(1 + ΣK²)), а коэффициент мощности выше 1 "
                "невозможен. Проверьте P и запись."};
}

namespace {

// The table and verdict of the in-force method; `d` gets the input current and the disregard threshold.
HarmonicsSectionResult Judge(std::span<const double> values, const EvaluationSettings& settings, HarmonicsInForceDetails& d)
{
    HarmonicsSectionResult e;
    e.DeviceClass = settings.DeviceClass;
    e.PowerFactor = settings.PowerFactor;
    e.Lambda = PowerFactorFraction(settings.PowerFactor);
    // Set before the early return, because the caller writes the settings text for an unreadable
    // record too.
    d.ActivePower = settings.ActivePower;
    if (values.size() < HarmonicValueCount) {
        // Orders stays empty and the input current and threshold keep their defaults; Evaluated
        // stays true, so Readable is what marks this case.
        e.Readable = false;
        e.FailedIndex = values.size();
        e.Passed = false;
        return e;
    }
    const std::span<const double, 40> record = values.first<40>();
    e.Fundamental = record[0];
    e.FundamentalText = PrintCurrent(e.Fundamental);
    d.InputCurrent = InputCurrent(record);
    d.DisregardBelow = DisregardThreshold(d.InputCurrent);

    const bool classD = settings.DeviceClass == DeviceClassD;
    const std::optional<double> power = settings.ActivePower;
    // Class D needs a declared P (the settings check refuses it otherwise); without one nothing is judged.
    const bool classDWithoutLimits = classD && (!power || !(*power > ClassDMinPower));
    // Tested before the low-power case so that a missing power reads as not evaluated, whereas a
    // low one reads as not applicable.
    if (classD && !power) {
        e.Evaluated = false;
        e.Reason = "не задана активная мощность P";
    } else if (classDWithoutLimits) {
        e.Evaluated = false;
        e.NotApplicable = true;
        e.Reason = std::string(TextReasonLowPowerClassD);
    } else if (settings.DeviceClass == DeviceClassC && power && !(*power > ClassCLowPower)) {
        e.Evaluated = false;
        e.Reason = std::string(TextReasonLowPowerClassC);
    }

    bool failed = false;
    for (int h = FirstJudgedOrder; h <= LastJudgedOrder; ++h) {
        // Class D without limits keeps this value, so its rows still list the currents and the
        // absent power is never dereferenced.
        double limit = NoLimit;
        if (!classD)
            limit = HarmonicLimit(settings.DeviceClass, h, e.Fundamental, settings.PowerFactor);
        else if (!classDWithoutLimits)
            limit = HarmonicLimitDPerWatt(h, *power);
        // Order h sits at index h - 1, so order 2 reads the first ratio, and multiplying by the
        // fundamental turns it into amperes.
        OrderJudgement j = JudgeCurrent(h, record[static_cast<std::size_t>(h - 1)] * e.Fundamental, limit);
        // Three significant digits keep the standard's limits (0.35 mA/W × 150 W = 0,0525 A), and the
        // printed ratio is that of the printed figures, so that a reader can recompute it.
        j.CurrentText = PrintCurrent(j.Current);
        if (j.LimitApplies) {
            j.LimitText = PrintCurrent(j.Limit);
            j.RatioText = PrintPercent(PrintedRatio(j.Current, j.Limit));
        }
        // Runs after JudgeCurrent so that it can overturn a failure: a current below the threshold
        // complies even above its limit. One exactly at the threshold is judged. The limit and
        // ratio texts stay in the row.
        if (j.Current < d.DisregardBelow) {
            j.Status = OrderStatus::Disregarded;
            j.Complies = true;
            j.VerdictText = std::string(TextDisregarded);
        } else if (j.Status == OrderStatus::NoLimit) {
            j.VerdictText = std::string(TextNotLimited);
        }
        failed = failed || !j.Complies;
        e.Orders.push_back(std::move(j));
    }
    if (!e.Evaluated) {
        // Limits that were not applied give no verdict, and the table does not print them.
        WithholdVerdicts(e, e.Reason);
        return e;
    }
    e.Passed = !failed;
    e.ResultText = std::string(ResultText(e.Passed));
    return e;
}

} // namespace

std::string InForceHarmonicsScopeText(const HarmonicsMethodFacts& f)
{
    std::string text = HarmonicsScopeStart("Оценка по " + PrintedOrDefault(f.standard, StandardPart::Harmonics, NormsMethod::InForce), f);
    if (f.deviceClass == DeviceClassD)
        text += ", нормы на ватт при заявленной мощности P = " + WithUnit(PrintShortest(f.power), "Вт") +
                " (мА/Вт × P, не более норм класса A)";
    return text + ".";
}

std::string InForceHarmonicsMethodText(const HarmonicsMethodFacts& f)
{
    // What the record says beside what was declared: P cannot exceed the apparent power.
    return HarmonicsMethodStart(f) + "; полная мощность по записи S = Un × I1·√(1 + ΣK²) = " +
           WithUnit(PrintShortest(f.nominalVoltage), "В") + " × " + WithUnit(PrintCurrent(f.inputCurrent), "А") +
           " = " + WithUnit(PrintFixed(f.nominalVoltage * f.inputCurrent, 1), "В·А") +
           "; гармоники с током менее max(0,6\u00A0% входного тока, 5\u00A0мА) = " +
           WithUnit(PrintCurrent(f.disregardBelow), "А") + " не учитывались" + HarmonicsMethodEnd(f);
}

VerdictLineTexts InForceHarmonicsVerdictLine(const HarmonicsMethodFacts& f)
{
    return TestResultLine(PrintedOrDefault(f.standard, StandardPart::Harmonics, NormsMethod::InForce), HarmonicsVerdictScope(f));
}

// The order of steps matters: judging fills `d` and the table, withholding and the decision rule
// then adjust the result, and only after that are the facts copied for the texts. Facts taken
// earlier would describe a section as evaluated after its verdicts had been withheld.
HarmonicsSectionResult EvaluateHarmonicsInForce(std::span<const double> values, const EvaluationSettings& settings)
{
    HarmonicsInForceDetails d;
    HarmonicsSectionResult e = Judge(values, settings, d);
    WithholdWithoutPowerFactor(e, settings);
    ApplyDecisionRule(e, settings);
    HarmonicsMethodFacts facts = HarmonicsFactsOf(e, settings);
    // The result and the facts get the same designation, so the heading and the texts built below
    // agree.
    e.Standard = facts.standard = PrintedDesignation(settings, StandardPart::Harmonics, NormsMethod::InForce);
    facts.disregardBelow = d.DisregardBelow;
    facts.inputCurrent = d.InputCurrent;
    facts.nominalVoltage = settings.NominalVoltage;
    facts.decisionRule = DecisionRuleText(e.Decision, e.Uncertainty, e.CoverageFactor);
    e.ScopeText = InForceHarmonicsScopeText(facts);
    e.MethodText = InForceHarmonicsMethodText(facts);
    e.VerdictLine = InForceHarmonicsVerdictLine(facts);
    e.ResultLead = "Результат";
    e.SettingsText = ", нормы действующие, P = " +
                     (d.ActivePower ? WithUnit(PrintShortest(*d.ActivePower), "Вт") : std::string("не задана")) +
                     ", не учитываются токи ниже " + WithUnit(PrintCurrent(d.DisregardBelow), "А");
    // Stored once the texts no longer need `d`; it also tells readers of Details that the in-force
    // method ran.
    e.Details = d;
    return e;
}

} // namespace pelmatic::protocol
