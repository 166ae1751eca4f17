// Voltage changes by IEC 61000-3-3:2013 from one rms value per period: steady states of at least 1 s
// within a band of the nominal voltage, the changes between them, and dc, dmax and Tmax.

#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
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

} // namespace

void EvaluateVoltageChangesInForce(std::span<const double> v, VoltageChangeResult& r)
{
    const double un = r.NominalVoltage;
    const double band = r.SteadyTolerance / 100.0 * un;
    const double dmaxLimit = static_cast<double>(r.DmaxLimit);

    r.Curve.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        r.Curve[i] = (v[i] - un) / un * 100.0;

    const std::vector<Run> runs = SteadyRuns(v, band);
    r.SteadyStates.clear();
    r.Changes.clear();
    r.Dc = r.Dmax = 0.0;
    r.Tmax = 0;
    if (runs.empty()) {
        r.Skipped = v.size();
        r.Evaluated = false;
        r.MaxChange = Undetermined(dmaxLimit, false);
        r.SteadyChange = Undetermined(InForceDcLimit, false);
        r.Duration = Undetermined(InForceTmaxLimit, true);
        r.Passed = false;
        r.ResultText = std::string(TextNotEvaluated);
        r.Reason = std::string(TextReasonNoSteadyState);
        return;
    }

    r.Evaluated = true;
    r.Reason.clear();
    r.Skipped = runs.front().First;
    r.SteadyStates.reserve(runs.size());
    for (const Run& run : runs)
        r.SteadyStates.push_back({run.First, run.First + run.Count - 1, Mean(v, run)});
    for (std::size_t k = 0; k < r.SteadyStates.size(); ++k) {
        const SteadyState& s = r.SteadyStates[k];
        const std::size_t first = s.Last + 1;
        if (k + 1 < r.SteadyStates.size()) {
            const SteadyState& next = r.SteadyStates[k + 1];
            r.Changes.push_back(Change(v, first, next.First, s.Level, next.Level, un));
        } else if (first < v.size()) {
            r.Changes.push_back(Change(v, first, v.size(), s.Level, std::nullopt, un));
        }
    }
    for (const VoltageChange& c : r.Changes) {
        if (c.Dc && std::fabs(*c.Dc) > r.Dc)
            r.Dc = std::fabs(*c.Dc);
        if (c.Dmax > r.Dmax)
            r.Dmax = c.Dmax;
        if (c.Tmax > r.Tmax)
            r.Tmax = c.Tmax;
    }
    r.MaxChange = Quantity(r.Dmax, dmaxLimit, false);
    r.SteadyChange = Quantity(r.Dc, InForceDcLimit, false);
    // A record whose only change is still open at its end has no steady-state change to show: its dc
    // (0 by the rules, and so not failing) is printed as undetermined, not as a conforming 0.00.
    const bool dcKnown = r.Changes.empty() || std::any_of(r.Changes.begin(), r.Changes.end(),
                                                           [](const VoltageChange& c) { return c.Dc.has_value(); });
    if (!dcKnown) {
        r.SteadyChange.Determined = false;
        r.SteadyChange.ValueText = std::string(TextUndetermined);
        r.SteadyChange.VerdictText = std::string(TextUndetermined);
    }
    r.Duration = Quantity(r.Tmax, InForceTmaxLimit, true);
    r.Passed = r.MaxChange.Conforms && r.SteadyChange.Conforms && r.Duration.Conforms;
    r.ResultText = std::string(ResultText(r.Passed));
}

} // namespace pelmatic::protocol
