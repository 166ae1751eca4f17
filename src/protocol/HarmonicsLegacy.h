#ifndef PELMATIC_PROTOCOL_HARMONICSLEGACY_H
#define PELMATIC_PROTOCOL_HARMONICSLEGACY_H

#include "protocol/SectionTexts.h"

#include <span>
#include <string>
#include <string_view>

namespace pelmatic::protocol {

struct EvaluationSettings;

/// What the legacy method gives beyond the section's table: nothing of its own (its limits are the
/// class's table, its verdicts the table's).
struct HarmonicsLegacyDetails {};

/// The legacy method's texts of the protocol's current-harmonics section.
std::string LegacyHarmonicsScopeText(const HarmonicsMethodFacts& facts);
std::string LegacyHarmonicsMethodText(const HarmonicsMethodFacts& facts);
VerdictLineTexts LegacyHarmonicsVerdictLine(const HarmonicsMethodFacts& facts);

/// The edition whose tables the legacy method judges by, as the protocol names it (its hyphens made
/// no-break where printed).
inline constexpr std::string_view LegacyHarmonicsStandard = "IEC 61000-3-2:1995";

struct HarmonicsSectionResult;

/// Judges the 40 harmonic values (I1 then K(2)..K(40)) by the legacy method: the class's limits, class D
/// on the absolute values only; values past the 40th are not read. The table and verdict only, no texts.
HarmonicsSectionResult JudgeHarmonicsLegacy(std::span<const double> values, int deviceClass, double powerFactor);

/// Evaluates the 40 harmonic values by the legacy method with the section's texts.
HarmonicsSectionResult EvaluateHarmonicsLegacy(std::span<const double> values, const EvaluationSettings& settings);

} // namespace pelmatic::protocol

#endif
