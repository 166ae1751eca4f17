#ifndef PELMATIC_PROTOCOL_FLICKERMETER_H
#define PELMATIC_PROTOCOL_FLICKERMETER_H

#include <cstddef>
#include <span>
#include <string>

namespace pelmatic::protocol {

/// Values a record needs for a flicker measurement (10 s of 20 ms values) and may hold at most (10 min).
inline constexpr std::size_t FlickerMinValues = 500;
inline constexpr std::size_t FlickerMaxValues = 30000;
/// Flicker above this frequency (Hz) cannot be told apart from its alias above 25 Hz at 50 values a
/// second; Pst is withheld when the record carries much of it (see FlickerMeasurement).
inline constexpr double FlickerAliasBandHz = 20.0;
/// The band above FlickerAliasBandHz is substantial when it holds more than this share of the weighted
/// fluctuation power ...
inline constexpr double FlickerAliasShareLimit = 0.2;
/// ... and on its own gives at least this mean instantaneous flicker sensation (a steady fluctuation of
/// that level reads Pst ≈ 0.1).
inline constexpr double FlickerAliasPinstLimit = 0.02;

/// Decimals of the figures a measurement gives (Pst, Pinst,max and the alias band's); the method's
/// uncertainty is some per cent, and rounded figures are the same on every platform.
inline constexpr int FlickerDecimals = 4;

/// The IEC 61000-4-15 flickermeter (230 V / 60 W lamp, 50 Hz) over one record of per-period rms values.
struct FlickerMeasurement {
    /// True when the flickermeter ran over the record (Pst may still be withheld for the alias band);
    /// false for a record it refused.
    bool Measured = false;
    /// False when Pst is withheld: Reason says why.
    bool Determined = false;
    /// The short-term flicker severity over the whole record (0 when not determined).
    double Pst = 0.0;
    /// The greatest instantaneous flicker sensation over the record (0 when not Measured).
    double PinstMax = 0.0;
    /// The record's length, seconds (N x 20 ms).
    double Seconds = 0.0;
    /// Share (0..1) of the record's weighted fluctuation power above FlickerAliasBandHz, and the mean
    /// instantaneous flicker sensation that band alone gives.
    double AliasBandShare = 0.0;
    double AliasBandPinst = 0.0;
    /// Why Pst is not determined ("" when it is).
    std::string Reason;
};

/// Measures flicker from `periodRms`, one rms voltage per 20 ms period in time order.
///
/// The values are normalised to their mean and squared, r(k) = (V(k) / mean)^2 — the squaring
/// demodulator's output averaged over each period. r is interpolated band-limited to 1 kHz with the
/// period window's own response (sin(pi f T) / (pi f T), T = 20 ms) divided out: the DFT of r followed by
/// its mirror image, each bin divided by that response, the 25 Hz bin halved, zero-padded to 1 kHz and
/// transformed back, of which the first N x 20 ms are kept. The standard's filters run on it from the
/// bilinear transform of their analog forms at 1 kHz, started as if the first value had lasted forever
/// (no start-up transient); the statistics use every sample, percentiles interpolated linearly between
/// order statistics.
///
/// Pst is withheld, with the reason, when a value is not finite or the mean is not positive, when the
/// record is shorter than FlickerMinValues or longer than FlickerMaxValues values, or when the band above
/// FlickerAliasBandHz is substantial (both FlickerAliasShareLimit and FlickerAliasPinstLimit exceeded):
/// 50 values a second cannot tell a fluctuation there from one above 25 Hz.
FlickerMeasurement MeasureFlicker(std::span<const double> periodRms);

} // namespace pelmatic::protocol

#endif
