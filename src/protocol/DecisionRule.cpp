/*
 * Judges measured values against their limits under a decision rule and rewrites the verdicts of
 * sections that are already evaluated. Decide settles one value; the two ApplyDecisionRule
 * functions run it over the orders or the voltage quantities and derive the section's flags and
 * text from the outcomes. They must run after the evaluation, since they read its values, limits
 * and status flags. OrderOutcome and QuantityOutcome then give the outcome of one row whichever
 * rule was used.
 */
#include "protocol/DecisionRule.h"

#include "protocol/EvaluationSettings.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/VoltageSectionResult.h"

#include <vector>

namespace pelmatic::protocol {

std::string_view OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Fails:
        return "fails";
    case Outcome::NotConfirmed:
        return "not-confirmed";
    case Outcome::Complies:
        break;
    }
    // Complies shares this return with any value outside the enumeration, so the function gives a
    // name in every case.
    return "complies";
}

Outcome Decide(double value, double limit, DecisionRule rule, double uncertaintyPercent)
{
    if (rule == DecisionRule::Simple)
        return value > limit ? Outcome::Fails : Outcome::Complies;
    // With a limit of 2.0 and U = 5 %, 1.9 complies (1.995 is within the limit), 2.2 fails (2.09
    // is above it) and 2.1 is not confirmed (2.205 is above, 1.995 is not).
    const double u = uncertaintyPercent / 100.0;
    if (value * (1.0 + u) <= limit)
        return Outcome::Complies;
    if (value * (1.0 - u) > limit)
        return Outcome::Fails;
    // A NaN also ends here, since both comparisons above are false for it.
    return Outcome::NotConfirmed;
}

namespace {

std::string VerdictOf(Outcome outcome)
{
    return std::string(outcome == Outcome::NotConfirmed ? TextNotConfirmed : VerdictText(outcome == Outcome::Complies));
}

/// The section verdict after the rule: failed, not confirmed (with what and why), or passed.
std::string SectionVerdict(bool failed, const std::string& unconfirmed, double uncertaintyPercent)
{
    // A failure outranks open rows: with one order failed and another not confirmed, the section
    // reads as failed and the open order is not named.
    if (failed)
        return std::string(TextNotPassed);
    if (unconfirmed.empty())
        return std::string(TextPassed);
    return std::string(TextConformityNotConfirmed) + " (" + unconfirmed + ": значение в пределах расширенной " +
           "неопределённости U = " + WithUnit(PrintShortest(uncertaintyPercent), "%") + " от нормы)";
}

} // namespace

void ApplyDecisionRule(HarmonicsSectionResult& e, const EvaluationSettings& s)
{
    e.Decision = s.Decision;
    // With no uncertainty set U is 0, and the guarded rule then splits numbers exactly as simple
    // acceptance does.
    e.Uncertainty = s.HarmonicsUncertainty.value_or(0.0);
    // Recorded only; k does not enter the comparison, because Decide takes U as already expanded.
    e.CoverageFactor = s.CoverageFactor;
    // The rule and its figures are stored before this return, so a section whose verdicts stay
    // untouched still carries them, and OrderOutcome can read Decision.
    if (s.Decision == DecisionRule::Simple || !e.Readable || !e.Evaluated)
        return;
    bool failed = false;
    std::string unconfirmed;
    for (OrderJudgement& j : e.Orders) {
        // Orders skipped here keep their earlier verdict and have no say in the section's result.
        if (j.Status != OrderStatus::Applies || !j.LimitApplies)
            continue;
        j.Decided = Decide(j.Current, j.Limit, e.Decision, e.Uncertainty);
        // Complies is false for a failed order and for an unconfirmed one alike; only Decided
        // tells them apart.
        j.Complies = j.Decided == Outcome::Complies;
        j.VerdictText = VerdictOf(j.Decided);
        failed = failed || j.Decided == Outcome::Fails;
        // Collects the orders for the verdict, with the word only before the first: orders 5 and 7
        // give "порядок 5, 7".
        if (j.Decided == Outcome::NotConfirmed)
            unconfirmed += (unconfirmed.empty() ? "порядок " : ", ") + std::to_string(j.Order);
    }
    // At most one of the two flags is true; both false means the section failed.
    e.Passed = !failed && unconfirmed.empty();
    e.Unconfirmed = !failed && !unconfirmed.empty();
    e.ResultText = SectionVerdict(failed, unconfirmed, e.Uncertainty);
}

void ApplyDecisionRule(VoltageSectionResult& r, const EvaluationSettings& s)
{
    r.Decision = s.Decision;
    r.Uncertainty = s.VoltageUncertainty.value_or(0.0);
    r.CoverageFactor = s.CoverageFactor;
    if (s.Decision == DecisionRule::Simple || !r.Readable || !r.Evaluated)
        return;
    bool failed = false;
    std::string unconfirmed;
    // The rows hold pointers so that the loop writes into the result itself and not into copies.
    const std::pair<VoltageQuantity*, const char*> rows[] = {
        {&r.MaxChange, "dmax"}, {&r.SteadyChange, "dc"}, {&r.Duration, "Tmax"}};
    for (const auto& [q, name] : rows) {
        // An undetermined quantity has no value to decide on; it is left as it was and does not
        // affect the section.
        if (!q->Determined)
            continue;
        q->Decided = Decide(q->Value, q->Limit, r.Decision, r.Uncertainty);
        q->Conforms = q->Decided == Outcome::Complies;
        q->VerdictText = VerdictOf(q->Decided);
        failed = failed || q->Decided == Outcome::Fails;
        if (q->Decided == Outcome::NotConfirmed)
            unconfirmed += (unconfirmed.empty() ? "" : ", ") + std::string(name);
    }
    r.Passed = !failed && unconfirmed.empty();
    r.Unconfirmed = !failed && !unconfirmed.empty();
    r.ResultText = SectionVerdict(failed, unconfirmed, r.Uncertainty);
}

Outcome OrderOutcome(const HarmonicsSectionResult& e, const OrderJudgement& j)
{
    // Decided is read only for orders of the kind ApplyDecisionRule fills in. Elsewhere the
    // outcome comes from Complies, which has two states, so NotConfirmed cannot result.
    if (e.Decision == DecisionRule::Guarded && e.Evaluated &&
        j.Status == OrderStatus::Applies && j.LimitApplies)
        return j.Decided;
    return j.Complies ? Outcome::Complies : Outcome::Fails;
}

Outcome QuantityOutcome(const VoltageSectionResult& r, const VoltageQuantity& q)
{
    // The same choice as in OrderOutcome, with Determined in place of the order's status and limit
    // flags.
    if (r.Decision == DecisionRule::Guarded && r.Evaluated && q.Determined)
        return q.Decided;
    return q.Conforms ? Outcome::Complies : Outcome::Fails;
}

std::string LegacyDecisionRuleText()
{
    return "Правило принятия решения: измеренное значение сравнивается с нормой, неопределённость измерения не "
           "учитывается (как в ранее выданных протоколах).";
}

std::string DecisionRuleText(DecisionRule rule, double uncertaintyPercent, double coverageFactor)
{
    if (rule == DecisionRule::Simple)
        return "Правило принятия решения: простая приёмка — измеренное значение сравнивается с нормой, "
               "неопределённость измерения не учитывается.";
    const std::string u = WithUnit(PrintShortest(uncertaintyPercent), "%");
    // The wording repeats the comparisons in Decide, including that a value exactly at the limit
    // after widening complies; a change to one needs the same change in the other.
    return "Правило принятия решения: приёмка с защитной полосой по расширенной неопределённости U = " + u +
           " (k = " + PrintShortest(coverageFactor) + "): «соотв.», если значение × (1 + U) не превышает нормы; "
           "«НЕ соотв.», если значение × (1 − U) превышает норму; иначе «не подтверждено».";
}

} // namespace pelmatic::protocol
