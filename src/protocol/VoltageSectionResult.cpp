/*
 * Chooses the voltage evaluation method through a table of function pointers indexed by the
 * setting, and builds the result that stands in when the values cannot be read.
 */
#include "protocol/VoltageSectionResult.h"

#include "protocol/EvaluationSettings.h"

namespace pelmatic::protocol {

namespace {

// The voltage evaluation methods, in the order of NormsMethod.
struct VoltageMethod {
    VoltageSectionResult (*Evaluate)(std::span<const double>, const EvaluationSettings&);
};

constexpr VoltageMethod VoltageMethods[] = {
    {&EvaluateVoltageLegacy},
    {&EvaluateVoltageInForce},
};
// The enumerators serve as indices into the table, so reordering either one alone would run the
// wrong method.
static_assert(static_cast<int>(NormsMethod::Legacy) == 0 && static_cast<int>(NormsMethod::InForce) == 1);

const VoltageMethod& MethodOf(NormsMethod norms)
{
    return VoltageMethods[static_cast<std::size_t>(norms)];
}

} // namespace

VoltageSectionResult EvaluateVoltageSection(std::span<const double> values, const EvaluationSettings& settings)
{
    return MethodOf(settings.Norms).Evaluate(values, settings);
}

VoltageSectionResult UnreadableVoltage(std::size_t index)
{
    // The rows keep their default Conforms = true, so Readable must be tested before any row is
    // used.
    VoltageSectionResult result;
    result.Readable = false;
    result.FailedIndex = index;
    result.Passed = false;
    return result;
}

} // namespace pelmatic::protocol
