#ifndef PELMATIC_PROTOCOL_DECISIONRULE_H
#define PELMATIC_PROTOCOL_DECISIONRULE_H

#include "protocol/SettingChoices.h"

#include <string>
#include <string_view>

namespace pelmatic::protocol {

struct EvaluationSettings;

struct HarmonicsSectionResult;
struct VoltageSectionResult;

/// What a decision rule makes of one value against its limit.
enum class Outcome { Complies, Fails, NotConfirmed };

/// Returns "complies", "fails" or "not-confirmed".
std::string_view OutcomeName(Outcome outcome);

/// Decides `value` against `limit` (greater fails). Simple acceptance: fails only above the limit.
/// Guarded acceptance with the expanded uncertainty `uncertaintyPercent` (U, percent of the value):
/// complies only when value x (1 + U) is within the limit, fails only when value x (1 - U) exceeds it,
/// otherwise not confirmed; a value that is not a number is not confirmed.
Outcome Decide(double value, double limit, DecisionRule rule, double uncertaintyPercent);

/// Verdict of a row whose conformity the uncertainty leaves open.
inline constexpr std::string_view TextNotConfirmed = "не подтверждено";
/// Section verdict when no row fails and some are not confirmed.
inline constexpr std::string_view TextConformityNotConfirmed = "СООТВЕТСТВИЕ НЕ ПОДТВЕРЖДЕНО";

/// Applies the decision rule of `settings` to an evaluated harmonics section: each order judged against a
/// limit takes its outcome (verdict text and Complies with it); the section fails when an order fails,
/// and reads TextConformityNotConfirmed, naming the orders, when some are not confirmed. Under simple
/// acceptance every verdict stays as it is. The method that judges by a decision rule applies it (the
/// legacy method does not).
void ApplyDecisionRule(HarmonicsSectionResult& result, const EvaluationSettings& settings);

/// The same for the three quantities of an evaluated voltage section, with the voltage uncertainty of
/// `settings`.
void ApplyDecisionRule(VoltageSectionResult& result, const EvaluationSettings& settings);

/// The sentence that states a section's decision rule: simple acceptance in words, or guarded
/// acceptance with U (percent) and k.
std::string DecisionRuleText(DecisionRule rule, double uncertaintyPercent, double coverageFactor);

/// The sentence of the legacy method's recalculation, which always compares the values with the limits
/// as the earlier protocols did.
std::string LegacyDecisionRuleText();

} // namespace pelmatic::protocol

#endif
