#ifndef PELMATIC_PROTOCOL_HARMONICSEVALUATION_H
#define PELMATIC_PROTOCOL_HARMONICSEVALUATION_H

#include "protocol/DecisionRule.h"
#include "protocol/HarmonicsInForce.h"
#include "protocol/HarmonicsLegacy.h"
#include "protocol/SettingChoices.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelmatic::protocol {

struct EvaluationSettings;

/// Number of harmonic values a record holds: I1, then the ratios K(2)..K(40).
inline constexpr std::size_t HarmonicValueCount = 40;
/// Lowest and highest judged order.
inline constexpr int FirstJudgedOrder = 2;
inline constexpr int LastJudgedOrder = 40;

/// How an order was judged: against its limit, without one, or disregarded as too small to count
/// (the in-force method only).
enum class OrderStatus { Applies, NoLimit, Disregarded };

/// Returns "applies", "no-limit" or "disregarded".
std::string_view OrderStatusName(OrderStatus status);

/// The judgement of one harmonic order and the four texts of its table row.
struct OrderJudgement {
    int Order = 0;
    /// Ih = K(h) x I1, amperes.
    double Current = 0.0;
    /// The limit of the class, amperes (NoLimit or more where the standard sets none).
    double Limit = 0.0;
    /// True when the limit is below NoLimitThreshold.
    bool LimitApplies = false;
    /// Ih / limit x 100 where the limit applies; not a number otherwise.
    double Ratio = 0.0;
    /// False only when the limit applies, the order is not disregarded and Ih is greater than the limit.
    bool Complies = true;
    /// Applies or NoLimit (as LimitApplies says); Disregarded in the in-force method below the threshold.
    OrderStatus Status = OrderStatus::Applies;
    /// The decision rule's outcome where it was applied (guarded acceptance, an order judged against its
    /// limit); see OrderOutcome.
    Outcome Decided = Outcome::Complies;
    std::string CurrentText;
    std::string LimitText;
    std::string RatioText;
    std::string VerdictText;
};

struct HarmonicsSectionResult;

/// Returns the outcome of `order`: the decision rule's where guarded acceptance judged it, else
/// complies or fails as Complies says.
Outcome OrderOutcome(const HarmonicsSectionResult& result, const OrderJudgement& order);

/// Judges a measured current `current` of order `order` against `limit`.
OrderJudgement JudgeCurrent(int order, double current, double limit);

/// Judges order `order` from its ratio to the fundamental `k`, the fundamental current `i1`,
/// the device class (0..3) and the power factor.
OrderJudgement JudgeOrder(int order, double k, double i1, int deviceClass, double powerFactor);

/// The current-harmonics section's result, whichever method ran: everything the protocol's section, the
/// record preview and the command line's text output show, so that none of them asks which method ran.
/// What only one method has is in Details, which only the JSON output reads.
struct HarmonicsSectionResult {
    /// The standard's designation as the texts print it: the setting of the method, or its default.
    std::string Standard;
    /// Class 0..3, and the power factor as given and as a fraction (the limit of order 3 in class C).
    int DeviceClass = DeviceClassA;
    double PowerFactor = 0.0;
    double Lambda = 0.0;
    /// False when the in-force method sets no limits for the equipment (class C with P <= 25 W: "НЕ
    /// ОЦЕНЕНО"; class D with P <= 75 W: "НЕ ПРИМЕНЯЕТСЯ"); Reason then says why.
    bool Evaluated = true;
    /// True for class D with P <= 75 W in the in-force method (the section is not applicable).
    bool NotApplicable = false;
    std::string Reason;
    /// False when fewer than 40 values could be read; FailedIndex is then the first missing index
    /// and Orders holds the orders judged before it.
    bool Readable = true;
    std::size_t FailedIndex = 0;
    /// The fundamental's rms current, amperes, and its "%.3f" text.
    double Fundamental = 0.0;
    std::string FundamentalText;
    /// Orders 2 to 40 in ascending order.
    std::vector<OrderJudgement> Orders;
    /// The decision rule the verdicts follow and the uncertainty it used (percent); simple acceptance
    /// wherever the method compares without the uncertainty.
    DecisionRule Decision = DecisionRule::Simple;
    double Uncertainty = 0.0;
    double CoverageFactor = DefaultCoverageFactor;
    /// True when no order fails and the uncertainty leaves some unconfirmed (guarded acceptance).
    bool Unconfirmed = false;
    /// True when every value was read, the section was evaluated and every order conforms (under guarded
    /// acceptance: with its uncertainty).
    bool Passed = true;
    /// "ПРОЙДЕН", "НЕ ПРОЙДЕН", "НЕ ОЦЕНЕНО" or "НЕ ПРИМЕНЯЕТСЯ"; empty when the values could not be read.
    std::string ResultText;
    /// The section's texts: the scope, the method paragraph and what the verdict covers.
    std::string ScopeText;
    std::string MethodText;
    VerdictLineTexts VerdictLine;
    /// What the method ran with beyond the class and λ, as the command line's text output appends it to
    /// its heading (", нормы действующие …"; empty for the legacy method).
    std::string SettingsText;
    /// What the command line's text output prints before the verdict: "Результат", or the whole lead of the
    /// verdict line where the verdict is a recalculation.
    std::string ResultLead;
    /// What is particular to the method that ran.
    std::variant<HarmonicsLegacyDetails, HarmonicsInForceDetails> Details;
};

/// Makes `evaluation` a section not evaluated for `reason`: the table keeps each order's current and its
/// disregarded or unlimited verdict, but no limit, ratio or verdict that the limits not applied would
/// give ("не задано", "-", "НЕ ОЦЕНЕНО"); the section reads "НЕ ОЦЕНЕНО" ("НЕ ПРИМЕНЯЕТСЯ" when
/// NotApplicable is set). The numbers, statuses and Complies stay as judged.
void WithholdVerdicts(HarmonicsSectionResult& evaluation, std::string reason);

/// Evaluates the 40 harmonic values by the method, class, power factor and power of `settings`, with
/// the section's texts. Class C without the power factor it needs (CheckPowerFactor refuses such
/// settings) is not evaluated.
HarmonicsSectionResult EvaluateHarmonicsSection(std::span<const double> values, const EvaluationSettings& settings);

/// What decided a judged section, as both methods' texts state it: the class, λ, the declared P and where
/// λ and P come from, and whether it was evaluated (and why not).
HarmonicsMethodFacts HarmonicsFactsOf(const HarmonicsSectionResult& result, const EvaluationSettings& settings);

/// Withholds the verdicts of a readable, evaluated result when `settings` lack the power factor class C
/// needs (both methods do so before they write their texts).
void WithholdWithoutPowerFactor(HarmonicsSectionResult& result, const EvaluationSettings& settings);

} // namespace pelmatic::protocol

#endif
