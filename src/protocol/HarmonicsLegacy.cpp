// Harmonic currents by the legacy method: each order against the limit of the equipment class, class D
// by the absolute values only.

#include "protocol/HarmonicsLegacy.h"

#include "protocol/DecisionRule.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/StandardDesignations.h"

namespace pelmatic::protocol {

// Fills the table and the verdict without texts. The values are read in ascending order up to the
// first missing one, so a short record gives a result that still holds the orders judged before
// the gap.
HarmonicsSectionResult JudgeHarmonicsLegacy(std::span<const double> values, int deviceClass, double powerFactor)
{
    HarmonicsSectionResult e;
    e.DeviceClass = deviceClass;
    e.PowerFactor = powerFactor;
    e.Lambda = PowerFactorFraction(powerFactor);
    // Returns a copy of the partly filled result; its index tells the caller which value was
    // missing, and ResultText is left unset.
    const auto unreadable = [&e](std::size_t index) {
        e.Readable = false;
        e.FailedIndex = index;
        e.Passed = false;
        return e;
    };
    if (values.empty())
        return unreadable(0);
    e.Fundamental = values[0];
    e.FundamentalText = PrintCurrentLegacy(e.Fundamental);
    for (int h = FirstJudgedOrder; h <= LastJudgedOrder; ++h) {
        // The fundamental stands at index 0, so order h is at h - 1. With 10 values, order 11 asks
        // for index 10 and that index is reported.
        const std::size_t index = static_cast<std::size_t>(h - 1);
        if (index >= values.size())
            return unreadable(index);
        e.Orders.push_back(JudgeOrder(h, values[index], e.Fundamental, deviceClass, powerFactor));
        // One failing order decides the verdict, but the loop goes on so that the table still
        // lists the later orders.
        if (!e.Orders.back().Complies)
            e.Passed = false;
    }
    e.ResultText = std::string(protocol::ResultText(e.Passed));
    return e;
}

std::string LegacyHarmonicsScopeText(const HarmonicsMethodFacts& f)
{
    std::string text = HarmonicsScopeStart("Перерасчёт по нормам таблиц " + PrintedOrDefault(f.standard, StandardPart::Harmonics, NormsMethod::Legacy) +
                                               " для сравнения с ранее выданными протоколами",
                                           f);
    if (f.deviceClass == DeviceClassD)
        text += ", по максимальным значениям тока, без норм на ватт";
    return text + ".";
}

std::string LegacyHarmonicsMethodText(const HarmonicsMethodFacts& f)
{
    return HarmonicsMethodStart(f) + HarmonicsMethodEnd(f);
}

VerdictLineTexts LegacyHarmonicsVerdictLine(const HarmonicsMethodFacts& f)
{
    return RecalculationLine(PrintedOrDefault(f.standard, StandardPart::Harmonics, NormsMethod::Legacy), HarmonicsVerdictScope(f));
}

HarmonicsSectionResult EvaluateHarmonicsLegacy(std::span<const double> values, const EvaluationSettings& settings)
{
    HarmonicsSectionResult e = JudgeHarmonicsLegacy(values, settings.DeviceClass, settings.PowerFactor);
    // Must come before the facts are drawn from the result, so that the texts built from them
    // agree with what is withheld here.
    WithholdWithoutPowerFactor(e, settings);
    HarmonicsMethodFacts facts = HarmonicsFactsOf(e, settings);
    // One designation goes into both the result and the facts. It and the decision rule must be
    // set before the three text calls below, which read the facts.
    e.Standard = facts.standard = PrintedDesignation(settings, StandardPart::Harmonics, NormsMethod::Legacy);
    facts.decisionRule = LegacyDecisionRuleText();
    e.ScopeText = LegacyHarmonicsScopeText(facts);
    e.MethodText = LegacyHarmonicsMethodText(facts);
    e.VerdictLine = LegacyHarmonicsVerdictLine(facts);
    e.ResultLead = e.VerdictLine.Whole();
    e.Details = HarmonicsLegacyDetails{};
    return e;
}

} // namespace pelmatic::protocol
