#ifndef PELMATIC_PROTOCOL_HARMONICSEVALUATION_H
#define PELMATIC_PROTOCOL_HARMONICSEVALUATION_H

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace pelmatic::protocol {

/// Number of harmonic values a record holds: I1, then the ratios K(2)..K(40).
inline constexpr std::size_t HarmonicValueCount = 40;
/// Lowest and highest judged order.
inline constexpr int FirstJudgedOrder = 2;
inline constexpr int LastJudgedOrder = 40;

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
    /// False only when the limit applies and Ih is greater than it.
    bool Complies = true;
    std::string CurrentText;
    std::string LimitText;
    std::string RatioText;
    std::string VerdictText;
};

/// Judges a measured current `current` of order `order` against `limit`.
OrderJudgement JudgeCurrent(int order, double current, double limit);

/// Judges order `order` from its ratio to the fundamental `k`, the fundamental current `i1`,
/// the device class (0..3) and the power factor.
OrderJudgement JudgeOrder(int order, double k, double i1, int deviceClass, double powerFactor);

/// The current-harmonics evaluation of one record.
struct HarmonicsEvaluation {
    /// False when fewer than 40 values could be read; FailedIndex is then the first missing index
    /// and Orders holds the orders judged before it.
    bool Readable = true;
    std::size_t FailedIndex = 0;
    /// The fundamental's rms current, amperes, and its "%.3f" text.
    double Fundamental = 0.0;
    std::string FundamentalText;
    /// Orders 2 to 40 in ascending order.
    std::vector<OrderJudgement> Orders;
    /// True when every value was read and no order fails.
    bool Passed = true;
    /// "ПРОЙДЕН" or "НЕ ПРОЙДЕН"; empty when the values could not be read.
    std::string ResultText;
};

/// Evaluates the 40 harmonic values (I1 then K(2)..K(40)); values past the 40th are not read.
HarmonicsEvaluation EvaluateHarmonics(std::span<const double> values, int deviceClass, double powerFactor);

} // namespace pelmatic::protocol

#endif
