#include "protocol/VoltageSectionResult.h"

#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"

namespace pelmatic::protocol {

namespace {

VoltageQuantity LegacyRow(double value, bool conforms, double limit, std::string text, std::string verdict,
                          std::string limitText)
{
    VoltageQuantity q;
    q.Value = value;
    q.Limit = limit;
    q.Conforms = conforms;
    q.ValueText = std::move(text);
    q.LimitText = std::move(limitText);
    q.VerdictText = std::move(verdict);
    return q;
}

} // namespace

VoltageChangeResult LegacyVoltageResult(VoltageEvaluation legacy, const ProtocolSettings& settings)
{
    VoltageChangeResult r;
    r.Norms = NormsMethod::Legacy;
    r.NominalVoltage = settings.NominalVoltage;
    r.SteadyTolerance = settings.SteadyTolerance;
    r.DmaxLimit = settings.DmaxLimit;
    r.Readable = legacy.Readable;
    r.FailedIndex = legacy.FailedIndex;
    r.Legacy = std::move(legacy.Results);
    r.Curve = std::move(legacy.DeviationCurve);
    if (!r.Readable)
        return r;
    const VoltageResults& l = r.Legacy;
    r.ValueCount = l.ValueCount;
    r.MaxChange = LegacyRow(l.Dmax, l.DmaxConforms, protocol::DmaxLimit, l.DmaxText, l.DmaxVerdictText,
                            PrintPercent(protocol::DmaxLimit));
    r.SteadyChange = LegacyRow(l.SteadyStateChange, l.SteadyStateChangeConforms, SteadyStateChangeLimit,
                               l.SteadyStateChangeText, l.SteadyStateChangeVerdictText,
                               PrintPercent(SteadyStateChangeLimit));
    r.Duration = LegacyRow(l.OverLimitTime, l.OverLimitTimeConforms, OverLimitTimeLimit, l.OverLimitTimeText,
                           l.OverLimitTimeVerdictText, FormatUnsigned(OverLimitTimeLimit));
    r.Passed = l.Passed;
    r.ResultText = l.ResultText;
    return r;
}

VoltageChangeResult EvaluateVoltageChanges(std::span<const double> values, const ProtocolSettings& settings)
{
    VoltageChangeResult r = LegacyVoltageResult(EvaluateVoltageValues(values, settings.Stationarity), settings);
    if (settings.Norms != NormsMethod::InForce || !r.Readable)
        return r;
    r.Norms = NormsMethod::InForce;
    r.Curve.clear();
    EvaluateVoltageChangesInForce(values.first(r.ValueCount), r);
    r.Flicker = MeasureFlicker(values.first(r.ValueCount));
    ApplyDecisionRule(r, settings);
    return r;
}

} // namespace pelmatic::protocol
