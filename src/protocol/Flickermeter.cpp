// The IEC 61000-4-15 flickermeter driven by one rms value per period instead of the voltage waveform.

#include "protocol/Flickermeter.h"

#include "protocol/OrderStatistics.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace pelmatic::protocol {

namespace {

using Complex = std::complex<double>;

constexpr double Pi = std::numbers::pi;
constexpr double PeriodSeconds = 0.02;
// Samples per period: the transforms interpolate to 250 Hz, a windowed-sinc interpolator from there to
// the filters' 1 kHz.
constexpr std::size_t TransformRate = 5;
constexpr std::size_t Upsampling = 4;
constexpr std::size_t Oversampling = TransformRate * Upsampling;
constexpr double SampleRate = Oversampling / PeriodSeconds;
// Half-length of the interpolator, in 250 Hz samples.
constexpr int KernelHalf = 6;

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

// The interpolator from 250 Hz to 1 kHz: for each of the Upsampling - 1 positions between two 250 Hz
// samples, the 2 x KernelHalf taps of sin(pi t) / (pi t) under a Kaiser window (beta 12), each set
// summing to 1. Its response is flat within 1e-6 up to 25 Hz, where the band of r ends, and its images
// from 225 Hz on lie some 120 dB down before the 35 Hz low-pass takes them further: the result is the
// band-limited interpolation to 1 kHz within what a double holds, for a quarter of the transforms.
using Kernel = std::array<std::array<double, 2 * KernelHalf>, Upsampling>;

double BesselI0(double x)
{
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

Kernel MakeKernel()
{
    constexpr double beta = 12.0;
    Kernel kernel{};
    for (std::size_t p = 1; p < Upsampling; ++p) {
        double sum = 0.0;
        for (int j = 0; j < 2 * KernelHalf; ++j) {
            // tap j weighs the 250 Hz sample j - KernelHalf + 1 for a point p / Upsampling after sample 0
            const double t = static_cast<double>(p) / Upsampling - static_cast<double>(j - KernelHalf + 1);
            const double r = t / KernelHalf;
            const double window = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(beta);
            kernel[p][static_cast<std::size_t>(j)] = std::sin(Pi * t) / (Pi * t) * window;
            sum += kernel[p][static_cast<std::size_t>(j)];
        }
        for (double& tap : kernel[p])
            tap /= sum;
    }
    return kernel;
}

// Blocks 3 and 4 at SampleRate on the fluctuation at 250 Hz (`coarse`, KernelHalf samples of the periodic
// waveform before and after the record's), every filter from rest on its difference from the first
// sample: `x` becomes the instantaneous flicker sensation. One pass through all sections lets their
// recursions overlap.
void InstantaneousFlicker(const std::vector<double>& coarse, std::size_t periods, const Chain& chain, double scale,
                          std::vector<double>& x)
{
    static const Kernel kernel = MakeKernel();
    std::array<Biquad, ChainSections> sections{
        Biquad(chain[0], SampleRate), Biquad(chain[1], SampleRate), Biquad(chain[2], SampleRate),
        Biquad(chain[3], SampleRate), Biquad(chain[4], SampleRate), Biquad(chain[5], SampleRate)};
    Biquad smoothing(Smoothing, SampleRate);
    x.resize(periods * Oversampling);
    const double* record = coarse.data() + KernelHalf;
    const double start = record[0];
    const std::size_t count = periods * TransformRate;
    for (std::size_t i = 0; i < count; ++i) {
        x[i * Upsampling] = record[i] - start;
        const double* near = record + i - (KernelHalf - 1);
        for (std::size_t p = 1; p < Upsampling; ++p) {
            double v = 0.0;
            for (std::size_t j = 0; j < 2 * KernelHalf; ++j)
                v += near[j] * kernel[p][j];
            x[i * Upsampling + p] = v - start;
        }
    }
    for (double& v : x) {
        double y = v;
        for (Biquad& section : sections)
            y = section.Step(y);
        v = scale * smoothing.Step(y * y);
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

// Frequency (Hz) of bin k of a spectrum whose last bin is 25 Hz.
double BinHz(std::size_t k, std::size_t lastBin)
{
    return static_cast<double>(k) / static_cast<double>(lastBin) * (0.5 / PeriodSeconds);
}

// What the transforms of one extension length need that does not depend on the values: the
// transforms, the window's response, the flickermeter's power gain per bin, the twiddles of the real
// inverse transform and of the delay by 1 / TransformRate of a period. Records of the meter all have the
// same length, so one plan serves them all.
struct TransformPlan {
    explicit TransformPlan(std::size_t length, const Chain& chain)
        : Length(length), Half(length / 2), Forward(Half, false), Inverse(Half, true), Window(Half + 1),
          Gain(Half + 1), Unpack(Half), Delay(Half + 1)
    {
        const auto unit = [](double turns) { return std::exp(Complex(0.0, 2.0 * Pi * turns)); };
        for (std::size_t k = 0; k <= Half; ++k) {
            Window[k] = static_cast<double>(length) * WindowResponse(static_cast<double>(k) / static_cast<double>(length));
            Gain[k] = std::norm(ChainResponse(chain, BinHz(k, Half)));
            Delay[k] = unit(static_cast<double>(k) / static_cast<double>(length * TransformRate));
        }
        for (std::size_t k = 0; k < Half; ++k)
            Unpack[k] = Complex(0.0, 1.0) * unit(static_cast<double>(k) / static_cast<double>(length));
    }

    std::size_t Length;
    std::size_t Half;
    kissfft<double> Forward;
    kissfft<double> Inverse;
    std::vector<double> Window;
    std::vector<double> Gain;
    std::vector<Complex> Unpack;
    std::vector<Complex> Delay;
};

// The plan of `length`, made once per length (the last few kept); safe from several threads (a protocol
// job and the desktop preview). The transforms' own scratch is used only for factors above 5, which
// smooth lengths do not have.
std::shared_ptr<const TransformPlan> PlanFor(std::size_t length, const Chain& chain)
{
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const TransformPlan>> plans;
    const std::lock_guard lock(mutex);
    for (const auto& plan : plans)
        if (plan->Length == length)
            return plan;
    if (plans.size() >= 4)
        plans.erase(plans.begin());
    plans.push_back(std::make_shared<const TransformPlan>(length, chain));
    return plans.back();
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

// The buffers of one measurement, kept by each thread that measures: records are large enough that fresh
// buffers would be mapped, and their pages faulted in, on every record.
struct Workspace {
    std::vector<double> r;
    std::vector<double> extended;
    std::vector<Complex> packed;
    std::vector<Complex> spectrum;
    std::vector<Complex> shifted;
    std::vector<Complex> out;
    /// The interpolated fluctuation at 250 Hz, and the instantaneous flicker sensation at 1 kHz.
    std::vector<double> coarse;
    std::vector<double> x;
};

// The one-sided spectrum of r and its mirror image (bins 0..L/2 of a length-L extension, normalised by
// L), with the window's response divided out and the last bin (25 Hz) halved. L is the plan's length,
// the smallest fast length of at least 2N; a longer one holds r's first value between the mirror image
// and the wrap.
void CorrectedSpectrum(const TransformPlan& plan, Workspace& w)
{
    const std::vector<double>& r = w.r;
    const std::size_t n = r.size();
    std::vector<double>& extended = w.extended;
    extended.assign(plan.Length, r.front());
    std::copy(r.begin(), r.end(), extended.begin());
    std::copy(r.rbegin(), r.rend(), extended.begin() + static_cast<std::ptrdiff_t>(n));

    const std::size_t half = plan.Half;
    std::vector<Complex>& packed = w.packed;
    packed.resize(half);
    plan.Forward.transform_real(extended.data(), packed.data());
    std::vector<Complex>& spectrum = w.spectrum;
    spectrum.resize(half + 1);
    spectrum[0] = packed[0].real();
    spectrum[half] = packed[0].imag();
    std::copy(packed.begin() + 1, packed.end(), spectrum.begin() + 1);
    for (std::size_t k = 0; k <= half; ++k)
        spectrum[k] /= plan.Window[k];
    spectrum[half] *= 0.5;
}

// The waveform of the corrected spectrum at 250 Hz (TransformRate samples a period) over the record and
// KernelHalf samples on either side, of the periodic waveform the transform describes. Each phase q
// (sample q of every period) is a real inverse transform of length L of the spectrum delayed by
// q / TransformRate of a period; a real inverse transform of length L is a complex one of length L / 2,
// even samples in the real parts, odd ones in the imaginary parts. When L is exactly 2N the waveform is
// symmetric, x(2N - 1 - t) = x(t) in periods, so phase q's transform also gives phase TransformRate - q.
void Interpolate(std::size_t periods, const TransformPlan& plan, Workspace& w)
{
    const std::size_t half = plan.Half;
    const std::size_t length = plan.Length;
    const bool mirrored = length == 2 * periods;
    std::vector<Complex>& shifted = w.shifted;
    shifted = w.spectrum;
    std::vector<Complex>& packed = w.packed;
    packed.resize(half);
    std::vector<Complex>& out = w.out;
    out.resize(half);
    const auto sample = [&out, length](std::size_t m) {
        m %= length;
        return m % 2 == 0 ? out[m / 2].real() : out[m / 2].imag();
    };
    // Sample i of the record at 250 Hz is coarse[KernelHalf + i]; the waveform repeats every
    // L x TransformRate samples.
    std::vector<double>& coarse = w.coarse;
    const std::size_t count = periods * TransformRate;
    coarse.resize(count + 2 * KernelHalf);
    const std::size_t cycle = length * TransformRate;
    const auto put = [&](std::size_t m, std::size_t q, double v) {
        // 250 Hz index m x TransformRate + q, placed when it falls into the record or beside it
        const std::size_t i = (m * TransformRate + q + KernelHalf) % cycle;
        if (i < coarse.size())
            coarse[i] = v;
    };
    const std::size_t phases = mirrored ? TransformRate / 2 + 1 : TransformRate;
    for (std::size_t q = 0; q < phases; ++q) {
        if (q > 0)
            for (std::size_t k = 0; k <= half; ++k)
                shifted[k] *= plan.Delay[k];
        // The 25 Hz bin was halved as one of a pair at +25 and -25 Hz; delayed, the pair is real again.
        const Complex nyquist(2.0 * shifted[half].real(), 0.0);
        for (std::size_t k = 0; k < half; ++k) {
            const Complex a = shifted[k];
            const Complex b = std::conj(k == 0 ? nyquist : shifted[half - k]);
            packed[k] = (a + b) + (a - b) * plan.Unpack[k];
        }
        plan.Inverse.transform(packed.data(), out.data());
        for (std::size_t m = 0; m < length; ++m) {
            put(m, q, sample(m));
            if (mirrored && q > 0 && 2 * q < TransformRate)
                put(m, TransformRate - q, sample(2 * length - 2 - m));
        }
    }
}

// Pst from the instantaneous flicker sensation, smoothed percentiles as the standard gives them. Px, the
// level exceeded x % of the time, is the (100 - x) % quantile interpolated linearly between the exact
// order statistics around it.
double ShortTermSeverity(std::span<double> pinst)
{
    constexpr std::array<double, 15> percents{80, 50, 30, 17, 13, 10, 8, 6, 4, 3, 2.2, 1.5, 1, 0.7, 0.1};
    const std::size_t last = pinst.size() - 1;
    const auto position = [last](double percent) { return (1.0 - percent / 100.0) * static_cast<double>(last); };
    std::vector<std::size_t> ranks;
    for (const double p : percents) {
        const auto i = static_cast<std::size_t>(position(p));
        ranks.push_back(i);
        ranks.push_back(std::min(i + 1, last));
    }
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    const std::vector<double> ranked = RankedValues(pinst, ranks);
    const auto at = [&](std::size_t rank) {
        return ranked[static_cast<std::size_t>(std::lower_bound(ranks.begin(), ranks.end(), rank) - ranks.begin())];
    };
    const auto px = [&](double p) {
        const double h = position(p);
        const auto i = static_cast<std::size_t>(h);
        const double below = at(i);
        return below + (h - static_cast<double>(i)) * (at(std::min(i + 1, last)) - below);
    };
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
    return std::string("колебания с частотой выше 20\u00A0Гц составляют ") + text +
           "\u00A0% взвешенной мощности колебаний: при 50 значениях в секунду они неотличимы от колебаний выше "
           "25\u00A0Гц";
}

} // namespace

FlickerMeasurement MeasureFlicker(std::span<const double> periodRms)
{
    FlickerMeasurement m;
    const std::size_t n = periodRms.size();
    m.Seconds = static_cast<double>(n) * PeriodSeconds;
    if (n < FlickerMinValues) {
        m.Reason = "запись короче 10\u00A0с";
        return m;
    }
    if (n > FlickerMaxValues) {
        m.Reason = "запись длиннее 10\u00A0мин";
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
    thread_local Workspace w;
    std::vector<double>& r = w.r;
    r.resize(n);
    const double first = (periodRms[0] / mean) * (periodRms[0] / mean);
    for (std::size_t k = 0; k < n; ++k)
        r[k] = (periodRms[k] / mean) * (periodRms[k] / mean) - first;

    const Chain chain = WeightingChain();
    const double scale = PinstScale(chain);
    const std::shared_ptr<const TransformPlan> plan = PlanFor(SmoothLength(2 * n), chain);
    CorrectedSpectrum(*plan, w);
    const std::vector<Complex>& spectrum = w.spectrum;

    // How much of the weighted fluctuation lies above the alias band's edge, and what it alone gives.
    const std::size_t last = spectrum.size() - 1;
    double all = 0.0;
    double band = 0.0;
    for (std::size_t k = 1; k <= last; ++k) {
        const double power = 2.0 * std::norm(spectrum[k]) * plan->Gain[k];
        all += power;
        // k / last x 25 Hz above the edge, compared in whole numbers
        if (static_cast<double>(k) * 25.0 > FlickerAliasBandHz * static_cast<double>(last))
            band += power;
    }
    m.AliasBandShare = Rounded(all > 0.0 ? band / all : 0.0);
    m.AliasBandPinst = Rounded(scale * band);

    // Blocks 3 and 4 at 1 kHz on the interpolated fluctuation.
    Interpolate(n, *plan, w);
    std::vector<double>& x = w.x;
    InstantaneousFlicker(w.coarse, n, chain, scale, x);
    m.PinstMax = Rounded(*std::max_element(x.begin(), x.end()));
    m.Measured = true;

    if (m.AliasBandShare > FlickerAliasShareLimit && m.AliasBandPinst >= FlickerAliasPinstLimit) {
        m.Reason = AliasReason(m.AliasBandShare);
        return m;
    }
    m.Pst = Rounded(ShortTermSeverity(x));
    m.Determined = true;
    return m;
}

} // namespace pelmatic::protocol
