#include "protocol/HarmonicsEvaluation.h"

#include "protocol/HarmonicLimits.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolSettings.h"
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
    return "applies";
}

OrderJudgement JudgeCurrent(int order, double current, double limit)
{
    OrderJudgement j;
    j.Order = order;
    j.Current = current;
    j.Limit = limit;
    j.LimitApplies = LimitApplies(limit);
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

void WithholdVerdicts(HarmonicsEvaluation& e, std::string reason)
{
    e.Evaluated = false;
    e.Reason = std::move(reason);
    for (OrderJudgement& j : e.Orders) {
        if (!j.LimitApplies)
            continue;
        j.LimitText = std::string(TextNoLimit);
        j.RatioText = std::string(TextNoRatio);
        if (j.Status == OrderStatus::Applies)
            j.VerdictText = std::string(TextNotEvaluated);
    }
    e.Passed = false;
    e.ResultText = std::string(e.NotApplicable ? TextNotApplicable : TextNotEvaluated);
}

HarmonicsEvaluation EvaluateHarmonics(std::span<const double> values, int deviceClass, double powerFactor)
{
    HarmonicsEvaluation e;
    e.DeviceClass = deviceClass;
    e.PowerFactor = powerFactor;
    e.Lambda = PowerFactorFraction(powerFactor);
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
        const std::size_t index = static_cast<std::size_t>(h - 1);
        if (index >= values.size())
            return unreadable(index);
        e.Orders.push_back(JudgeOrder(h, values[index], e.Fundamental, deviceClass, powerFactor));
        if (!e.Orders.back().Complies)
            e.Passed = false;
    }
    e.ResultText = std::string(protocol::ResultText(e.Passed));
    return e;
}

HarmonicsEvaluation EvaluateHarmonics(std::span<const double> values, const ProtocolSettings& settings)
{
    HarmonicsEvaluation e;
    if (settings.Norms == NormsMethod::InForce) {
        e = EvaluateHarmonicsInForce(values, settings);
    } else {
        e = EvaluateHarmonics(values, settings.DeviceClass, settings.PowerFactor);
        e.ActivePower = settings.ActivePower;
    }
    if (e.Readable && e.Evaluated && CheckPowerFactor(settings))
        WithholdVerdicts(e, std::string(TextReasonNoPowerFactor));
    e.NominalVoltage = settings.NominalVoltage;
    e.Declared = settings.Declared;
    e.Standard = PrintedDesignation(settings, StandardPart::Harmonics, settings.Norms);
    ApplyDecisionRule(e, settings);
    return e;
}

} // namespace pelmatic::protocol
