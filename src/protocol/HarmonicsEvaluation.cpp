/*
 * Judges harmonic orders against their limits and routes a whole section to the method that the
 * settings select. JudgeCurrent turns one current and its limit into the numbers, status and texts
 * of a table row. The withholding functions run after the orders are judged and replace texts in
 * place, and HarmonicsFactsOf then copies the outcome for the section's wording, so it must come
 * after them.
 */
#include "protocol/HarmonicsEvaluation.h"

#include "protocol/EvaluationSettings.h"
#include "protocol/HarmonicLimits.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/StandardDesignations.h"

#include <limits>

namespace pelmatic::protocol {

std::string_view OrderStatusName(OrderStatus status)
{
    switch (status) {
    case OrderStatus::NoLimit:
        return "no-limit";
    case OrderStatus::Disregarded:
        return "disregarded";
    case OrderStatus::Applies:
        break;
    }
    // Applies leaves the switch to reach this return, which also covers a value outside the
    // enumerators.
    return "applies";
}

OrderJudgement JudgeCurrent(int order, double current, double limit)
{
    OrderJudgement j;
    j.Order = order;
    j.Current = current;
    j.Limit = limit;
    j.LimitApplies = LimitApplies(limit);
    // With a limit of 2.30 A, a current of 1.15 A gives 50. Without a limit the ratio is not a
    // number, so a quotient against the NoLimit placeholder never looks like a result.
    j.Ratio = j.LimitApplies ? current / limit * 100.0 : std::numeric_limits<double>::quiet_NaN();
    // A comparison with a value that is not a number never fails an order.
    j.Complies = !(j.LimitApplies && current > limit);
    j.Status = j.LimitApplies ? OrderStatus::Applies : OrderStatus::NoLimit;
    j.CurrentText = PrintCurrentLegacy(current);
    j.LimitText = j.LimitApplies ? PrintCurrentLegacy(limit) : std::string(TextNoLimit);
    j.RatioText = j.LimitApplies ? PrintPercent(j.Ratio) : std::string(TextNoRatio);
    j.VerdictText = std::string(protocol::VerdictText(j.Complies));
    return j;
}

OrderJudgement JudgeOrder(int order, double k, double i1, int deviceClass, double powerFactor)
{
    return JudgeCurrent(order, k * i1, HarmonicLimit(deviceClass, order, i1, powerFactor));
}

void WithholdVerdicts(HarmonicsSectionResult& e, std::string reason)
{
    e.Evaluated = false;
    // `reason` is a separate string, so a caller may pass the section's own Reason.
    e.Reason = std::move(reason);
    for (OrderJudgement& j : e.Orders) {
        if (!j.LimitApplies)
            continue;
        j.LimitText = std::string(TextNoLimit);
        j.RatioText = std::string(TextNoRatio);
        // A disregarded order keeps its verdict, because that did not depend on the limit being
        // withheld.
        if (j.Status == OrderStatus::Applies)
            j.VerdictText = std::string(TextNotEvaluated);
    }
    e.Passed = false;
    // NotApplicable must be set before the call, since it chooses the wording here.
    e.ResultText = std::string(e.NotApplicable ? TextNotApplicable : TextNotEvaluated);
}

namespace {

// The current-harmonics methods, in the order of NormsMethod.
struct HarmonicsMethod {
    HarmonicsSectionResult (*Evaluate)(std::span<const double>, const EvaluationSettings&);
};

constexpr HarmonicsMethod HarmonicsMethods[] = {
    {&EvaluateHarmonicsLegacy},
    {&EvaluateHarmonicsInForce},
};
// MethodOf uses the enumerator's value as the table index, so renumbering the methods without
// reordering the table has to stop the build.
static_assert(static_cast<int>(NormsMethod::Legacy) == 0 && static_cast<int>(NormsMethod::InForce) == 1);

const HarmonicsMethod& MethodOf(NormsMethod norms)
{
    return HarmonicsMethods[static_cast<std::size_t>(norms)];
}

} // namespace

HarmonicsSectionResult EvaluateHarmonicsSection(std::span<const double> values, const EvaluationSettings& settings)
{
    return MethodOf(settings.Norms).Evaluate(values, settings);
}

HarmonicsMethodFacts HarmonicsFactsOf(const HarmonicsSectionResult& e, const EvaluationSettings& settings)
{
    HarmonicsMethodFacts facts;
    facts.deviceClass = e.DeviceClass;
    facts.lambda = e.Lambda;
    // Kept apart from the value, because an undeclared power also becomes 0.0 in the next field.
    facts.powerDeclared = settings.ActivePower.has_value();
    facts.power = settings.ActivePower.value_or(0.0);
    facts.declaredAtTest = settings.Declared == DeclaredOrigin::Test;
    facts.evaluated = e.Evaluated;
    facts.reason = e.Reason;
    return facts;
}

void WithholdWithoutPowerFactor(HarmonicsSectionResult& e, const EvaluationSettings& settings)
{
    // A section already withheld is skipped and so keeps its first reason.
    if (e.Readable && e.Evaluated && CheckPowerFactor(settings))
        WithholdVerdicts(e, std::string(TextReasonNoPowerFactor));
}

} // namespace pelmatic::protocol
