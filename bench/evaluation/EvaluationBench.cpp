// The voltage-change evaluation of a 9000-value record (180 s of per-period values), legacy and
// in-force method, and Pst of the same record by the flickermeter, on a record with noise and steps as a
// real one has, and on a flat one.

#include "protocol/Flickermeter.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/VoltageSectionResult.h"
#include "protocol/VoltageLegacy.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

namespace pelmatic::bench {
namespace {

constexpr std::size_t Values = 9000;

/// Noise of 0.04 % around levels that step every 1.5 s or so, as a switching load gives them.
std::vector<double> NoisyRecord()
{
    std::mt19937_64 random(9);
    std::normal_distribution<double> noise(0.0, 0.0004);
    std::uniform_real_distribution<double> step(-0.04, 0.04);
    std::vector<double> v;
    double level = 230.0;
    for (std::size_t i = 0; i < Values; ++i) {
        if (i % 75 == 74)
            level = 230.0 * (1.0 + step(random));
        v.push_back(level * (1.0 + noise(random)));
    }
    return v;
}

const std::vector<double>& Record(bool noisy)
{
    static const std::vector<double> flat(Values, 230.0);
    static const std::vector<double> steps = NoisyRecord();
    return noisy ? steps : flat;
}

void BM_LegacyVoltage(benchmark::State& state)
{
    const std::vector<double>& v = Record(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(protocol::EvaluateVoltageValues(v, 10));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

void BM_CurrentVoltage(benchmark::State& state)
{
    const std::vector<double>& v = Record(state.range(0) != 0);
    for (auto _ : state) {
        protocol::VoltageSectionResult r;
        protocol::VoltageInForceDetails d;
        protocol::EvaluateInForceChanges(v, r, d);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

// Both methods as `evaluate --norms current` runs them (the legacy numbers are printed beside).
void BM_BothVoltage(benchmark::State& state)
{
    const std::vector<double>& v = Record(state.range(0) != 0);
    protocol::ProtocolSettings settings;
    settings.Norms = protocol::NormsMethod::InForce;
    for (auto _ : state)
        benchmark::DoNotOptimize(protocol::EvaluateVoltageSection(v, settings));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

// The flickermeter: interpolation to 1 kHz, the filters and the percentiles of 180 000 samples.
void BM_Pst(benchmark::State& state)
{
    const std::vector<double>& v = Record(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(protocol::MeasureFlicker(v));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

BENCHMARK(BM_LegacyVoltage)->ArgName("noisy")->Arg(0)->Arg(1);
BENCHMARK(BM_CurrentVoltage)->ArgName("noisy")->Arg(0)->Arg(1);
BENCHMARK(BM_BothVoltage)->ArgName("noisy")->Arg(0)->Arg(1);
BENCHMARK(BM_Pst)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pelmatic::bench

BENCHMARK_MAIN();
