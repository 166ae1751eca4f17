// The IEC 61000-4-15 flickermeter driven by one rms value per period instead of the voltage waveform.

#include "protocol/Flickermeter.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

namespace pelmatic::protocol {

namespace {

using Complex = std::complex<double>;

constexpr double Pi = std::numbers::pi;
constexpr double PeriodSeconds = 0.02;
// Filter samples per period: the filters run at 1 kHz.
constexpr std::size_t Oversampling = 20;
constexpr double SampleRate = Oversampling / PeriodSeconds;

// One analog section H(s) = (B0 + B1 s + B2 s^2) / (A0 + A1 s + A2 s^2).
struct AnalogSection {
    double B0, B1, B2, A0, A1, A2;

    Complex Response(double hz) const
    {
        const Complex s(0.0, 2.0 * Pi * hz);
        return (B0 + s * (B1 + s * B2)) / (A0 + s * (A1 + s * A2));
    }
};

constexpr std::size_t ChainSections = 6;
using Chain = std::array<AnalogSection, ChainSections>;

// The flickermeter's sections up to the squaring of block 4, 230 V / 60 W lamp, 50 Hz: block 3's
// first-order high-pass at 0.05 Hz, its 6th-order Butterworth low-pass at 35 Hz (damping sin 15°,
// sin 45°, sin 75°, as exact square roots) and the lamp-eye weighting filter in two sections.
Chain WeightingChain()
{
    const double wh = 2.0 * Pi * 0.05;
    const double wc = 2.0 * Pi * 35.0;
    const auto butterworth = [wc](double zeta) { return AnalogSection{wc * wc, 0.0, 0.0, wc * wc, 2.0 * zeta * wc, 1.0}; };
    const double s2 = std::sqrt(2.0);
    const double s6 = std::sqrt(6.0);
    const double k = 1.74802;
    const double lambda = 2.0 * Pi * 4.05981;
    const double w1 = 2.0 * Pi * 9.15494;
    const double w2 = 2.0 * Pi * 2.27979;
    const double w3 = 2.0 * Pi * 1.22535;
    const double w4 = 2.0 * Pi * 21.9;
    return {{{0.0, 1.0, 0.0, wh, 1.0, 0.0},
             butterworth((s6 - s2) / 4.0),
             butterworth(s2 / 2.0),
             butterworth((s6 + s2) / 4.0),
             {0.0, k * w1, 0.0, w1 * w1, 2.0 * lambda, 1.0},
             {1.0, 1.0 / w2, 0.0, 1.0, 1.0 / w3 + 1.0 / w4, 1.0 / (w3 * w4)}}};
}

// Block 4's smoothing: first-order low-pass, 300 ms.
constexpr AnalogSection Smoothing{1.0, 0.0, 0.0, 1.0, 0.3, 0.0};

Complex ChainResponse(const Chain& chain, double hz)
{
    Complex h(1.0, 0.0);
    for (const AnalogSection& section : chain)
        h *= section.Response(hz);
    return h;
}

// Block 4's scale: a 0.250 % sinusoidal fluctuation at 8.8 Hz (r varies by ±0.0025) gives Pinst,max = 1.
// The squared weighted sine is its mean plus a 17.6 Hz ripple that the smoothing passes partly.
double PinstScale(const Chain& chain)
{
    const double amplitude = 0.0025 * std::abs(ChainResponse(chain, 8.8));
    const double ripple = std::abs(Smoothing.Response(2.0 * 8.8));
    return 1.0 / (amplitude * amplitude / 2.0 * (1.0 + ripple));
}

// A digital biquad from the bilinear transform, in transposed direct form II, at rest.
class Biquad {
public:
    Biquad(const AnalogSection& a, double rate)
    {
        const double k = 2.0 * rate;
        const double k2 = k * k;
        const double a0 = a.A0 + a.A1 * k + a.A2 * k2;
        b0_ = (a.B0 + a.B1 * k + a.B2 * k2) / a0;
        b1_ = (2.0 * a.B0 - 2.0 * a.B2 * k2) / a0;
        b2_ = (a.B0 - a.B1 * k + a.B2 * k2) / a0;
        a1_ = (2.0 * a.A0 - 2.0 * a.A2 * k2) / a0;
        a2_ = (a.A0 - a.A1 * k + a.A2 * k2) / a0;
    }

    double Step(double in)
    {
        const double out = b0_ * in + s1_;
        s1_ = b1_ * in - a1_ * out + s2_;
        s2_ = b2_ * in - a2_ * out;
        return out;
    }

private:
    double b0_ = 0.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double s1_ = 0.0, s2_ = 0.0;
};

// Blocks 3 and 4 on the fluctuation `x` at SampleRate, in place, every filter from rest: x becomes the
// instantaneous flicker sensation. One pass through all sections lets their recursions overlap.
void InstantaneousFlicker(std::span<double> x, const Chain& chain, double scale)
{
    std::array<Biquad, ChainSections> sections{
        Biquad(chain[0], SampleRate), Biquad(chain[1], SampleRate), Biquad(chain[2], SampleRate),
        Biquad(chain[3], SampleRate), Biquad(chain[4], SampleRate), Biquad(chain[5], SampleRate)};
    Biquad smoothing(Smoothing, SampleRate);
    for (double& v : x) {
        double y = v;
        for (Biquad& section : sections)
            y = section.Step(y);
        v = scale * smoothing.Step(y * y);
    }
}

// The smallest even length of at least n whose prime factors are 2, 3 and 5 (fast transforms).
std::size_t SmoothLength(std::size_t n)
{
    for (std::size_t m = n + (n % 2);; m += 2) {
        std::size_t rest = m;
        for (const std::size_t p : {2u, 3u, 5u})
            while (rest % p == 0)
                rest /= p;
        if (rest == 1)
            return m;
    }
}

// The response of a 20 ms rms window (a moving mean of the squared waveform) at `cycles` per period.
double WindowResponse(double cycles)
{
    if (cycles == 0.0)
        return 1.0;
    const double x = Pi * cycles;
    return std::sin(x) / x;
}

// The one-sided spectrum of r and its mirror image (bins 0..L/2 of a length-L extension, normalised by
// L), with the window's response divided out and the last bin (25 Hz) halved. L is the smallest fast
// length of at least 2N; a longer one holds r's first value between the mirror image and the wrap.
std::vector<Complex> CorrectedSpectrum(const std::vector<double>& r)
{
    const std::size_t n = r.size();
    const std::size_t length = SmoothLength(2 * n);
    std::vector<double> extended(length, r.front());
    std::copy(r.begin(), r.end(), extended.begin());
    std::copy(r.rbegin(), r.rend(), extended.begin() + static_cast<std::ptrdiff_t>(n));

    const std::size_t half = length / 2;
    std::vector<Complex> packed(half);
    kissfft<double>(half, false).transform_real(extended.data(), packed.data());
    std::vector<Complex> spectrum(half + 1);
    spectrum[0] = packed[0].real();
    spectrum[half] = packed[0].imag();
    std::copy(packed.begin() + 1, packed.end(), spectrum.begin() + 1);
    for (std::size_t k = 0; k <= half; ++k)
        spectrum[k] /= static_cast<double>(length) * WindowResponse(static_cast<double>(k) / static_cast<double>(length));
    spectrum[half] *= 0.5;
    return spectrum;
}

// Frequency (Hz) of bin k of a spectrum whose last bin is 25 Hz.
double BinHz(std::size_t k, std::size_t lastBin)
{
    return static_cast<double>(k) / static_cast<double>(lastBin) * (0.5 / PeriodSeconds);
}

// The waveform of a one-sided spectrum (bins 0..H, H the last: its 25 Hz) at Oversampling times its
// rate, the first `periods` x Oversampling samples. Each of the Oversampling phases (sample q of every
// period) is a real inverse transform of length 2H of the spectrum delayed by q / Oversampling of a
// period; that costs less than one transform of the whole length and its memory, and the short one stays
// in cache. A real inverse transform of length 2H is a complex one of length H: even samples in the real
// parts, odd ones in the imaginary parts.
std::vector<double> Interpolate(const std::vector<Complex>& spectrum, std::size_t periods)
{
    const std::size_t half = spectrum.size() - 1;
    const auto unit = [](double turns) { return std::exp(Complex(0.0, 2.0 * Pi * turns)); };
    std::vector<Complex> unpack(half);
    for (std::size_t k = 0; k < half; ++k)
        unpack[k] = Complex(0.0, 1.0) * unit(static_cast<double>(k) / static_cast<double>(2 * half));
    std::vector<Complex> delay(half + 1);
    for (std::size_t k = 0; k <= half; ++k)
        delay[k] = unit(static_cast<double>(k) / static_cast<double>(2 * half * Oversampling));

    const kissfft<double> inverse(half, true);
    std::vector<Complex> shifted = spectrum;
    std::vector<Complex> packed(half);
    std::vector<Complex> out(half);
    std::vector<double> x(periods * Oversampling);
    for (std::size_t q = 0; q < Oversampling; ++q) {
        if (q > 0)
            for (std::size_t k = 0; k <= half; ++k)
                shifted[k] *= delay[k];
        // The 25 Hz bin was halved as one of a pair at +25 and -25 Hz; delayed, the pair is real again.
        const Complex nyquist(2.0 * shifted[half].real(), 0.0);
        for (std::size_t k = 0; k < half; ++k) {
            const Complex a = shifted[k];
            const Complex b = std::conj(k == 0 ? nyquist : shifted[half - k]);
            packed[k] = (a + b) + (a - b) * unpack[k];
        }
        inverse.transform(packed.data(), out.data());
        for (std::size_t m = 0; m < periods; ++m)
            x[m * Oversampling + q] = m % 2 == 0 ? out[m / 2].real() : out[m / 2].imag();
    }
    return x;
}

// The level exceeded `percent` % of the time: the (100 - percent) % quantile, interpolated linearly
// between the order statistics around it, which `ranked` holds in their sorted places.
double Exceeded(const std::vector<double>& ranked, double percent)
{
    const double h = (1.0 - percent / 100.0) * static_cast<double>(ranked.size() - 1);
    const auto i = static_cast<std::size_t>(h);
    if (i + 1 >= ranked.size())
        return ranked[i];
    return ranked[i] + (h - static_cast<double>(i)) * (ranked[i + 1] - ranked[i]);
}

// Pst from the instantaneous flicker sensation, smoothed percentiles as the standard gives them.
double ShortTermSeverity(std::vector<double> pinst)
{
    // Only the order statistics the percentiles need are put in place, from the lowest up: after
    // placing rank j, the elements from j + 1 on are exactly the ranks above it.
    constexpr std::array<double, 15> percents{80, 50, 30, 17, 13, 10, 8, 6, 4, 3, 2.2, 1.5, 1, 0.7, 0.1};
    const std::size_t count = pinst.size();
    std::size_t from = 0;
    const auto place = [&](std::size_t rank) {
        if (rank < from || rank >= count)
            return;
        const auto begin = pinst.begin() + static_cast<std::ptrdiff_t>(from);
        const auto at = pinst.begin() + static_cast<std::ptrdiff_t>(rank);
        if (at == begin)
            std::iter_swap(at, std::min_element(at, pinst.end()));
        else
            std::nth_element(begin, at, pinst.end());
        from = rank + 1;
    };
    for (const double p : percents) {
        const auto rank = static_cast<std::size_t>((1.0 - p / 100.0) * static_cast<double>(count - 1));
        place(rank);
        place(rank + 1);
    }
    const auto px = [&](double p) { return Exceeded(pinst, p); };
    const double p50s = (px(30) + px(50) + px(80)) / 3.0;
    const double p10s = (px(6) + px(8) + px(10) + px(13) + px(17)) / 5.0;
    const double p3s = (px(2.2) + px(3) + px(4)) / 3.0;
    const double p1s = (px(0.7) + px(1) + px(1.5)) / 3.0;
    return std::sqrt(0.0314 * px(0.1) + 0.0525 * p1s + 0.0657 * p3s + 0.28 * p10s + 0.08 * p50s);
}

// A figure to FlickerDecimals decimals. The maths libraries of Linux and Windows round sin and cos
// differently in the last bit now and then, which moves the unrounded figures in their last digits.
double Rounded(double value)
{
    constexpr double scale = 1e4;
    static_assert(FlickerDecimals == 4);
    return std::round(value * scale) / scale;
}

std::string AliasReason(double share)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.0f", share * 100.0);
    return std::string("колебания с частотой выше 20 Гц составляют ") + text +
           " % взвешенной мощности колебаний: при 50 значениях в секунду они неотличимы от колебаний выше 25 Гц";
}

} // namespace

FlickerMeasurement MeasureFlicker(std::span<const double> periodRms)
{
    FlickerMeasurement m;
    const std::size_t n = periodRms.size();
    m.Seconds = static_cast<double>(n) * PeriodSeconds;
    if (n < FlickerMinValues) {
        m.Reason = "запись короче 10 с";
        return m;
    }
    if (n > FlickerMaxValues) {
        m.Reason = "запись длиннее 10 мин";
        return m;
    }
    double sum = 0.0;
    for (const double v : periodRms) {
        if (!std::isfinite(v)) {
            m.Reason = "в записи есть значения, не являющиеся конечными числами";
            return m;
        }
        sum += v;
    }
    const double mean = sum / static_cast<double>(n);
    if (!(mean > 0.0)) {
        m.Reason = "среднее напряжение записи не больше нуля";
        return m;
    }

    // Blocks 1 and 2: the squaring demodulator's output over each period, less its first value (the
    // steady state every filter starts in, so that the transforms carry only the fluctuation).
    std::vector<double> r(n);
    const double first = (periodRms[0] / mean) * (periodRms[0] / mean);
    for (std::size_t k = 0; k < n; ++k)
        r[k] = (periodRms[k] / mean) * (periodRms[k] / mean) - first;

    const Chain chain = WeightingChain();
    const double scale = PinstScale(chain);
    const std::vector<Complex> spectrum = CorrectedSpectrum(r);

    // How much of the weighted fluctuation lies above the alias band's edge, and what it alone gives.
    const std::size_t last = spectrum.size() - 1;
    double all = 0.0;
    double band = 0.0;
    for (std::size_t k = 1; k <= last; ++k) {
        const double power = 2.0 * std::norm(spectrum[k] * ChainResponse(chain, BinHz(k, last)));
        all += power;
        // k / last x 25 Hz above the edge, compared in whole numbers
        if (static_cast<double>(k) * 25.0 > FlickerAliasBandHz * static_cast<double>(last))
            band += power;
    }
    m.AliasBandShare = Rounded(all > 0.0 ? band / all : 0.0);
    m.AliasBandPinst = Rounded(scale * band);

    // Blocks 3 and 4 at 1 kHz on the interpolated fluctuation, from rest.
    std::vector<double> x = Interpolate(spectrum, n);
    const double start = x[0];
    for (double& v : x)
        v -= start;
    InstantaneousFlicker(x, chain, scale);
    m.PinstMax = Rounded(*std::max_element(x.begin(), x.end()));

    if (m.AliasBandShare > FlickerAliasShareLimit && m.AliasBandPinst >= FlickerAliasPinstLimit) {
        m.Reason = AliasReason(m.AliasBandShare);
        return m;
    }
    m.Pst = Rounded(ShortTermSeverity(std::move(x)));
    m.Determined = true;
    return m;
}

} // namespace pelmatic::protocol
