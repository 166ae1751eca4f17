#ifndef PELMATIC_PROTOCOL_SETTINGCHOICES_H
#define PELMATIC_PROTOCOL_SETTINGCHOICES_H

// The choices, bounds and defaults of the protocol settings, apart from the settings' type: the
// evaluation's results and texts name them without compiling (and being rebuilt for) the whole settings.

namespace pelmatic::protocol {

/// Equipment classes of the harmonic current limits, as `DeviceClass` holds them.
enum DeviceClassIndex : int { DeviceClassA = 0, DeviceClassB = 1, DeviceClassC = 2, DeviceClassD = 3 };

/// The rules the voltage changes and the harmonic currents are evaluated by.
enum class NormsMethod : int {
    /// The protocol's original rules: U0 from the first ten values, the 1994 limits, class D on the
    /// absolute values only.
    Legacy = 0,
    /// The standards in force: IEC 61000-3-3:2013 (steady states, dc, dmax, Tmax) and IEC 61000-3-2
    /// with the per-watt class D limits and the disregard rule.
    InForce = 1,
};

/// Bounds and defaults of the settings of the in-force method.
inline constexpr double DefaultNominalVoltage = 230.0;
inline constexpr double MinNominalVoltage = 100.0;
inline constexpr double MaxNominalVoltage = 400.0;
inline constexpr double DefaultSteadyTolerance = 0.2;
inline constexpr double MinSteadyTolerance = 0.05;
inline constexpr double MaxSteadyTolerance = 2.0;
inline constexpr int DefaultDmaxLimit = 4;
inline constexpr double DefaultCoverageFactor = 2.0;
inline constexpr double MinActivePower = 0.1;
inline constexpr double MaxActivePower = 100000.0;

/// How a verdict takes the measurement uncertainty into account.
enum class DecisionRule : int {
    /// The measured value against the limit, the uncertainty not taken into account.
    Simple = 0,
    /// Guarded acceptance: conforms only when value x (1 + U) is within the limit, fails only when
    /// value x (1 - U) exceeds it; in between the conformity is not confirmed.
    Guarded = 1,
};

/// Where the declared λ and P come from, as the protocol says it.
enum class DeclaredOrigin : int { Manufacturer = 0, Test = 1 };

/// Bounds and defaults of the stationarity criterion (% per second) and the power factor (a fraction up
/// to 1, a percentage above).
inline constexpr unsigned DefaultStationarity = 10;
inline constexpr unsigned MinStationarity = 1;
inline constexpr unsigned MaxStationarity = 25;
inline constexpr double MinPowerFactor = 0.0;
inline constexpr double MaxPowerFactor = 100.0;

} // namespace pelmatic::protocol

#endif
