#ifndef PELMATIC_PROTOCOL_HARMONICSINFORCE_H
#define PELMATIC_PROTOCOL_HARMONICSINFORCE_H

#include "protocol/SectionTexts.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelmatic::protocol {

struct EvaluationSettings;
struct SettingsRefusal;

/// Class D (in-force method): P at or below this (watts) sets no limit at all; above ClassDMaxPower the
/// class does not apply (the settings refuse it). Class C at or below ClassCLowPower is not evaluated.
inline constexpr double ClassDMinPower = 75.0;
inline constexpr double ClassDMaxPower = 600.0;
inline constexpr double ClassCLowPower = 25.0;
/// The disregard rule: an order below max(DisregardFraction x I, DisregardFloor) amperes is not judged.
inline constexpr double DisregardFraction = 0.006;
inline constexpr double DisregardFloor = 0.005;

/// Returns the class D limit of order `h` for a declared active power `power` (W): for odd h from 3 to
/// 39, min(coef(h) x P / 1000, class A limit of h) with coef 3.4, 1.9, 1.0, 0.5, 0.35 mA/W for orders 3
/// to 11 and 3.85 / h above; NoLimit for every other order.
double HarmonicLimitDPerWatt(int h, double power);

/// Returns the input current I1 x sqrt(1 + K(2)^2 + ... + K(40)^2) of the 40 values I1, K(2)..K(40).
double InputCurrent(std::span<const double, 40> values);

/// Returns the current below which an order is disregarded: max(0.006 x I, 0.005) amperes.
double DisregardThreshold(double inputCurrent);

/// A declared active power may exceed the apparent power the record implies by this factor at most
/// (the measurement's own spread); beyond it the power factor would be above 1, which is impossible.
inline constexpr double DeclaredPowerMargin = 1.1;

/// Returns the apparent power S = Un x I, volt-amperes, of a record whose input current is `inputCurrent`.
double ApparentPower(double nominalVoltage, double inputCurrent);

/// Refuses (field ActivePower) a declared P above DeclaredPowerMargin x S where the in-force method's
/// limits depend on P (classes C and D), naming P and S; `values` are the record's 40 values. Nothing is
/// refused in the legacy method, without a declared P or with fewer than 40 values.
SettingsRefusal CheckDeclaredPower(const EvaluationSettings& settings, std::span<const double> values);

/// What the in-force method gives beyond the section's table: the declared active power, the input
/// current I = I1 x sqrt(1 + sum of K(h)^2) and the threshold max(0.006 x I, 0.005) A below which an
/// order is disregarded (each order's status says whether it was).
struct HarmonicsInForceDetails {
    std::optional<double> ActivePower;
    double InputCurrent = 0.0;
    double DisregardBelow = 0.0;
};

/// The in-force method's texts of the protocol's current-harmonics section.
std::string InForceHarmonicsScopeText(const HarmonicsMethodFacts& facts);
std::string InForceHarmonicsMethodText(const HarmonicsMethodFacts& facts);
VerdictLineTexts InForceHarmonicsVerdictLine(const HarmonicsMethodFacts& facts);

/// The standard the in-force method judges by, as the protocol names it (its hyphens made no-break where
/// printed): the IEC edition alone, no national standard and year of it being confirmed.
inline constexpr std::string_view InForceHarmonicsStandard = "IEC 61000-3-2:2018+A1:2020";

struct HarmonicsSectionResult;

/// Evaluates the 40 harmonic values by the in-force method (IEC 61000-3-2 limits in force) under the
/// decision rule of `settings`, with the section's texts. The settings must have passed
/// CheckEvaluationSettings.
HarmonicsSectionResult EvaluateHarmonicsInForce(std::span<const double> values, const EvaluationSettings& settings);

} // namespace pelmatic::protocol

#endif
