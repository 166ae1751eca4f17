// Voltage changes by IEC 61000-3-3:2013 from one rms value per period: steady states of at least 1 s
// within a band of the nominal voltage, the changes between them, and dc, dmax and Tmax.

#include "protocol/VoltageInForce.h"

#include "protocol/DecisionRule.h"
#include "protocol/EvaluationSettings.h"
#include "protocol/FlickerTexts.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/StandardDesignations.h"
#include "protocol/VoltageSectionResult.h"

#include <algorithm>
#include <cmath>

namespace pelmatic::protocol {

namespace {

// A run of values that stays within the steady-state band.
struct Run {
    std::size_t First = 0;
    std::size_t Count = 0;
};

// Splits the values into runs; returns those of at least SteadyStateMinValues values. A value that is
// not a number is a run of its own. `band` is in volts.
std::vector<Run> SteadyRuns(std::span<const double> v, double band)
{
    std::vector<Run> steady;
    const std::size_t n = v.size();
    std::size_t first = 0;
    double lo = 0.0;
    double hi = 0.0;
    bool open = false; // a run of numbers is open
    const auto close = [&](std::size_t end) {
        if (open && end - first >= SteadyStateMinValues)
            steady.push_back({first, end - first});
        open = false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double x = v[i];
        if (std::isnan(x)) {
            close(i);
            continue;
        }
        if (open) {
            const double newHi = x > hi ? x : hi;
            const double newLo = x < lo ? x : lo;
            if (newHi - newLo <= band) {
                hi = newHi;
                lo = newLo;
                continue;
            }
            close(i);
        }
        first = i;
        lo = hi = x;
        open = true;
    }
    close(n);
    return steady;
}

double Mean(std::span<const double> v, const Run& run)
{
    double sum = 0.0;
    for (std::size_t i = run.First; i < run.First + run.Count; ++i)
        sum += v[i];
    return sum / static_cast<double>(run.Count);
}

// The change of values [first, end) after a steady state of level `lp`; `next` is the level of the
// steady state that ends it, if any.
VoltageChange Change(std::span<const double> v, std::size_t first, std::size_t end, double lp,
                     std::optional<double> next, double un)
{
    VoltageChange c;
    c.First = first;
    c.Last = end - 1; // an empty change has First = Last + 1
    std::uint32_t over = 0;
    double dmax = 0.0;
    for (std::size_t i = first; i < end; ++i) {
        const double d = std::fabs((lp - v[i]) / un * 100.0);
        // Comparisons with a value that is not a number are false: it neither becomes dmax nor counts.
        if (d > dmax)
            dmax = d;
        if (d > InForceTmaxThreshold)
            ++over;
    }
    if (next) {
        c.Dc = (lp - *next) / un * 100.0;
        const double dc = std::fabs(*c.Dc);
        if (dc > dmax)
            dmax = dc;
    }
    c.Dmax = dmax;
    c.Tmax = over * MillisecondsPerValue;
    return c;
}

VoltageQuantity Quantity(double value, double limit, bool time)
{
    VoltageQuantity q;
    q.Value = value;
    q.Limit = limit;
    q.Conforms = !(value > limit);
    q.ValueText = time ? FormatUnsigned(static_cast<std::uint32_t>(value)) : PrintPercent(value);
    q.LimitText = time ? FormatUnsigned(static_cast<std::uint32_t>(limit)) : PrintPercent(limit);
    q.VerdictText = std::string(VerdictText(q.Conforms));
    return q;
}

VoltageQuantity Undetermined(double limit, bool time)
{
    VoltageQuantity q = Quantity(0.0, limit, time);
    q.Determined = false;
    q.Conforms = false;
    q.ValueText = std::string(TextUndetermined);
    q.VerdictText = std::string(TextUndetermined);
    return q;
}

/// The equipment the dmax limit of the standards in force is chosen for.
std::string DmaxBasisText(double dmaxLimit)
{
    if (dmaxLimit == 6.0)
        return "норма 6\u00A0%: оборудование с ручным включением или с автоматическим включением чаще двух раз в сутки, "
               "с задержкой повторного пуска или ручным повторным пуском после перерыва питания";
    if (dmaxLimit == 7.0)
        return "норма 7\u00A0%: оборудование под надзором при работе или включаемое не более двух раз в сутки, "
               "с задержкой повторного пуска или ручным повторным пуском после перерыва питания";
    return "норма 4\u00A0%: оборудование без условий для норм 6\u00A0% и 7\u00A0%";
}

} // namespace

void EvaluateInForceChanges(std::span<const double> v, VoltageSectionResult& r, VoltageInForceDetails& d)
{
    const double un = d.NominalVoltage;
    const double band = d.SteadyTolerance / 100.0 * un;
    const double dmaxLimit = static_cast<double>(d.DmaxLimit);

    r.Curve.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        r.Curve[i] = (v[i] - un) / un * 100.0;

    const std::vector<Run> runs = SteadyRuns(v, band);
    if (runs.empty()) {
        d.Skipped = v.size();
        r.Evaluated = false;
        r.MaxChange = Undetermined(dmaxLimit, false);
        r.SteadyChange = Undetermined(InForceDcLimit, false);
        r.Duration = Undetermined(InForceTmaxLimit, true);
        r.Passed = false;
        r.ResultText = std::string(TextNotEvaluated);
        r.Reason = std::string(TextReasonNoSteadyState);
        return;
    }

    d.Skipped = runs.front().First;
    d.SteadyStates.reserve(runs.size());
    for (const Run& run : runs)
        d.SteadyStates.push_back({run.First, run.First + run.Count - 1, Mean(v, run)});
    for (std::size_t k = 0; k < d.SteadyStates.size(); ++k) {
        const SteadyState& s = d.SteadyStates[k];
        const std::size_t first = s.Last + 1;
        if (k + 1 < d.SteadyStates.size()) {
            const SteadyState& next = d.SteadyStates[k + 1];
            d.Changes.push_back(Change(v, first, next.First, s.Level, next.Level, un));
        } else if (first < v.size()) {
            d.Changes.push_back(Change(v, first, v.size(), s.Level, std::nullopt, un));
        }
    }
    for (const VoltageChange& c : d.Changes) {
        if (c.Dc && std::fabs(*c.Dc) > d.Dc)
            d.Dc = std::fabs(*c.Dc);
        if (c.Dmax > d.Dmax)
            d.Dmax = c.Dmax;
        if (c.Tmax > d.Tmax)
            d.Tmax = c.Tmax;
    }
    r.MaxChange = Quantity(d.Dmax, dmaxLimit, false);
    r.SteadyChange = Quantity(d.Dc, InForceDcLimit, false);
    // A record whose only change is still open at its end has no steady-state change to show: its dc
    // (0 by the rules, and so not failing) is printed as undetermined, not as a conforming 0.00.
    const bool dcKnown = d.Changes.empty() || std::any_of(d.Changes.begin(), d.Changes.end(),
                                                           [](const VoltageChange& c) { return c.Dc.has_value(); });
    if (!dcKnown) {
        r.SteadyChange.Determined = false;
        r.SteadyChange.ValueText = std::string(TextUndetermined);
        r.SteadyChange.VerdictText = std::string(TextUndetermined);
    }
    r.Duration = Quantity(d.Tmax, InForceTmaxLimit, true);
    r.Passed = r.MaxChange.Conforms && r.SteadyChange.Conforms && r.Duration.Conforms;
    r.ResultText = std::string(ResultText(r.Passed));
}

std::string InForceVoltageScopeText(const VoltageMethodFacts& f)
{
    return "Оценка по " + PrintedOrDefault(f.standard, StandardPart::Voltage, NormsMethod::InForce) + ": dc ≤ " + WithUnit(PrintShortest(f.dcLimit), "%") +
           ", dmax ≤ " + WithUnit(PrintShortest(f.dmaxLimit), "%") + " (" + DmaxBasisText(f.dmaxLimit) +
           "), Tmax — время, в течение которого d(t) превышает " + WithUnit(PrintShortest(f.threshold), "%") +
           ", — не более " + WithUnit(std::to_string(f.timeLimit), "мс") + ". " +
           FlickerScopeText(f.flicker.has_value());
}

std::string InForceVoltageMethodText(const VoltageMethodFacts& f)
{
    std::string text = "Метод " + NoBreakDesignation("IEC 61000-3-3:2013") + ": d(t) отсчитывается от "
                       "предшествующего установившегося режима, в процентах от Un = " +
                       WithUnit(PrintShortest(f.nominalVoltage), "В") + ", снижение напряжения — со знаком плюс; "
                       "установившийся режим — не менее 50 значений подряд (1\u00A0с), отличающихся не более чем на " +
                       WithUnit(PrintShortest(f.steadyTolerance), "% Un") + ". " + VoltageValuesText(f.valueCount);
    if (!f.evaluated)
        text += ". Установившийся режим в записи не найден: раздел не оценён.";
    else if (f.skipped > 0)
        text += "; " + ValueCountText(f.skipped) + " до первого установившегося режима не оценивались.";
    else
        text += ".";
    if (f.flicker)
        text += " " + FlickerMethodText(*f.flicker);
    return f.decisionRule.empty() ? text : text + " " + f.decisionRule;
}

std::string InForceVoltageFigureText(const VoltageMethodFacts&)
{
    return "Изменение напряжения (Un − U)/Un, %: снижение — вверх, со знаком плюс, как d в таблице; ступенчатые "
           "линии — норма dmax и порог d(t) около каждого установившегося режима, от которого отсчитывается "
           "следующее изменение" + VoltageFigureTime();
}

VerdictLineTexts InForceVoltageVerdictLine(const VoltageMethodFacts& f)
{
    return TestResultLine(PrintedOrDefault(f.standard, StandardPart::Voltage, NormsMethod::InForce),
                          " по dc, dmax и Tmax; " + FlickerResultScopeText(f.flicker.has_value()));
}

VoltageSectionResult EvaluateVoltageInForce(std::span<const double> values, const EvaluationSettings& settings)
{
    // The legacy quantities of the same values, for comparison; they also decide whether ten values
    // could be read.
    VoltageEvaluation legacy = EvaluateVoltageValues(values, settings.Stationarity);
    if (!legacy.Readable)
        return UnreadableVoltage(legacy.FailedIndex);
    VoltageSectionResult r;
    VoltageInForceDetails d;
    d.Legacy = std::move(legacy.Results);
    d.NominalVoltage = settings.NominalVoltage;
    d.SteadyTolerance = settings.SteadyTolerance;
    d.DmaxLimit = settings.DmaxLimit;
    r.ValueCount = d.Legacy.ValueCount;
    EvaluateInForceChanges(values.first(r.ValueCount), r, d);
    d.Flicker = MeasureFlicker(values.first(r.ValueCount));
    ApplyDecisionRule(r, settings);

    r.MaxChange.Label = "dmax, %";
    r.SteadyChange.Label = "dc, %";
    r.Duration.Label = "Tmax (d > " + PrintShortest(InForceTmaxThreshold) + " %), мс";
    r.MaxChange.TextLabel = "dmax, % (норма " + r.MaxChange.LimitText + ")";
    r.SteadyChange.TextLabel = "dc, % (норма " + r.SteadyChange.LimitText + ")";
    r.Duration.TextLabel = "Tmax, мс (норма " + r.Duration.LimitText + ")";
    r.TextValueWidth = 16;
    r.CurveSteps.assign(r.Curve.size(), CurveStep::CheckedCell);
    // The limit lines step with the levels each change is measured from: around each steady state, from
    // its start to the start of the next one (or the record's end), in the chart's sign.
    r.ChartNegated = true;
    for (std::size_t k = 0; k < d.SteadyStates.size(); ++k)
        r.LimitStretches.push_back({d.SteadyStates[k].First,
                                    k + 1 < d.SteadyStates.size() ? d.SteadyStates[k + 1].First : r.ValueCount,
                                    (d.NominalVoltage - d.SteadyStates[k].Level) / d.NominalVoltage * 100.0});
    r.MaxChangeLine = {r.MaxChange.Limit, "dmax"};
    r.ThresholdLine = {InForceTmaxThreshold, "Tmax"};

    VoltageMethodFacts facts;
    r.Standard = facts.standard = PrintedDesignation(settings, StandardPart::Voltage, NormsMethod::InForce);
    facts.dmaxLimit = r.MaxChange.Limit;
    facts.dcLimit = r.SteadyChange.Limit;
    facts.timeLimit = static_cast<std::uint32_t>(r.Duration.Limit);
    facts.threshold = InForceTmaxThreshold;
    facts.referenceVoltage = d.Legacy.ReferenceVoltage;
    facts.stationarity = settings.Stationarity;
    facts.nominalVoltage = d.NominalVoltage;
    facts.steadyTolerance = d.SteadyTolerance;
    facts.valueCount = r.ValueCount;
    facts.skipped = d.Skipped;
    facts.evaluated = r.Evaluated;
    facts.flicker = d.Flicker;
    facts.decisionRule = DecisionRuleText(r.Decision, r.Uncertainty, r.CoverageFactor);
    r.ScopeText = InForceVoltageScopeText(facts);
    r.MethodText = InForceVoltageMethodText(facts);
    r.VerdictLine = InForceVoltageVerdictLine(facts);
    r.ResultLead = "Результат";
    r.FigureText = InForceVoltageFigureText(facts);
    const FlickerMeasurement& pst = d.Flicker;
    r.PstLabelText = PstLabelText(static_cast<double>(r.ValueCount) * SecondsPerValue);
    r.PstText = PstValueText(pst);
    r.PstNoteText = PstComparisonText(pst);
    // Pst (informative: beside the verdict, never in it) and Plt, with the reasons when not determined.
    const std::string plt(TextNotDeterminable);
    r.InformativeRows = {{PstLabelText(pst.Seconds), PstValueText(pst),
                          pst.Determined ? PstComparisonText(pst) : "(" + pst.Reason + ")"},
                         {"Plt", plt, "(" + std::string(TextReasonNoPlt) + ")"}};
    r.InformativeLine = PstLabelText(pst.Seconds) + ": " +
                        (pst.Determined ? PstValueText(pst) + " — " + PstComparisonText(pst)
                                        : PstValueText(pst) + " (" + pst.Reason + ")") +
                        "; Plt " + plt;
    r.ReferenceText = "Un = " + PrintShortest(d.NominalVoltage) + "\u00A0В";
    r.SettingsText = "нормы действующие, Un = " + WithUnit(PrintShortest(d.NominalVoltage), "В") +
                     ", допуск " + WithUnit(PrintShortest(d.SteadyTolerance), "% Un") + ", значений: " +
                     std::to_string(r.ValueCount) + ", не оценено до первого установившегося режима: " +
                     std::to_string(d.Skipped);
    r.Details = std::move(d);
    return r;
}

} // namespace pelmatic::protocol
