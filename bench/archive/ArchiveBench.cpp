// Reading archives: the catalogue read of a full and of a mostly erased image, the extraction of one
// voltage and one harmonics record, and the limit they are measured against: one plain pass over the
// same mapped bytes comparing every word with the erased value.

#include "archive/Catalogue.h"
#include "archive/DeviceTime.h"
#include "archive/Extraction.h"
#include "archive/MappedFile.h"
#include "sample/SampleArchive.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace pelmatic::archive;
namespace sample = pelmatic::sample;

struct Files {
    std::string full;
    std::string erased;
    RecordSelection selection;
};

Files g_files;
/// Peak resident set before any archive was mapped.
double g_baselineMiB = 0;

double peakRssMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// Writes the two images in a child process, so that building them does not count in this
/// process's peak memory.
void writeImages(const std::string& folder)
{
    g_files.full = folder + "/full.IM2";
    g_files.erased = folder + "/erased.IM2";
    const pid_t child = ::fork();
    if (child == 0) {
        const auto full = sample::BuildSampleImage({1, sample::MaxSampleRecords, false});
        const auto erased = sample::BuildSampleImage({1, 12, true});
        const bool ok = sample::WriteFileAtomically(g_files.full, full.Bytes).empty() &&
                        sample::WriteFileAtomically(g_files.erased, erased.Bytes).empty();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_archive: cannot write the sample images into %s\n", folder.c_str());
        std::exit(1);
    }
    g_baselineMiB = peakRssMiB();
    RecordCatalogue catalogue;
    catalogue.ReadFile(g_files.full);
    g_files.selection = {JobKindExport, catalogue.m_voltageRecords[70], catalogue.m_harmonicsRecords[40]};
}

void CatalogueRead(benchmark::State& state, const std::string& path)
{
    std::size_t records = 0;
    for (auto _ : state) {
        RecordCatalogue catalogue;
        if (catalogue.ReadFile(path) != StatusOk)
            state.SkipWithError("read failed");
        records = catalogue.m_voltageRecords.size() + catalogue.m_harmonicsRecords.size();
        benchmark::DoNotOptimize(catalogue.m_voltageRecords.data());
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["rss_growth_MiB"] = peakRssMiB() - g_baselineMiB;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (16 << 20));
}

void BM_CatalogueFull(benchmark::State& state)
{
    CatalogueRead(state, g_files.full);
}

void BM_CatalogueMostlyErased(benchmark::State& state)
{
    CatalogueRead(state, g_files.erased);
}

/// The limit: map the file and compare every word with 0xFFFFFFFF, nothing else. An erased word reads
/// the same in either byte order, so the loop compares raw words and the compiler vectorises it.
void PlainPass(benchmark::State& state, const std::string& path, std::size_t limit = SIZE_MAX)
{
    for (auto _ : state) {
        MappedFile file;
        if (file.open(path) != StatusOk)
            state.SkipWithError("open failed");
        const auto bytes = file.bytes().first(std::min(limit, file.bytes().size()));
        std::size_t erased = 0;
        for (std::size_t k = 0; k + 4 <= bytes.size(); k += 4) {
            std::uint32_t word;
            std::memcpy(&word, bytes.data() + k, 4);
            erased += word == 0xFFFFFFFFu;
        }
        benchmark::DoNotOptimize(erased);
    }
    state.counters["rss_growth_MiB"] = peakRssMiB() - g_baselineMiB;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::min<std::size_t>(limit, 16 << 20)));
}

void BM_PlainPassFull(benchmark::State& state)
{
    PlainPass(state, g_files.full);
}

void BM_PlainPassMostlyErased(benchmark::State& state)
{
    PlainPass(state, g_files.erased);
}

/// The plain pass over the record log only (the 6 MiB that a catalogue read can touch).
void BM_PlainPassRecordLog(benchmark::State& state)
{
    PlainPass(state, g_files.full, 0x180000 * 4);
}

void BM_ExtractVoltageAndHarmonics(benchmark::State& state)
{
    for (auto _ : state) {
        VoltageValues voltage;
        HarmonicValues harmonics;
        if (ExtractSelectedRecords(g_files.selection, &voltage, &harmonics) != StatusOk || voltage.size() != 9000 ||
            harmonics.size() != 40)
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(voltage.data());
    }
    state.counters["rss_growth_MiB"] = peakRssMiB() - g_baselineMiB;
}

// The reads first: the resident-set peak only grows, so their growth counters are their own.
BENCHMARK(BM_CatalogueFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CatalogueMostlyErased)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractVoltageAndHarmonics)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPassFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPassMostlyErased)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPassRecordLog)->Unit(benchmark::kMicrosecond);

/// Prints the usual table and keeps each benchmark's time per iteration for the verdict.
class VerdictReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char folder[] = "/tmp/pelmatic-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("bench_archive: mkdtemp");
        return 1;
    }
    writeImages(folder);

    VerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto ratio = [&](const char* read, const char* limit) {
        const auto a = reporter.times.find(read), b = reporter.times.find(limit);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("%-26s %.2f x %-26s (target 1.50 or less): %s\n", read, a->second / b->second, limit,
                        a->second <= 1.5 * b->second ? "met" : "MISSED");
    };
    std::printf("\n");
    ratio("BM_CatalogueFull", "BM_PlainPassFull");
    ratio("BM_CatalogueMostlyErased", "BM_PlainPassMostlyErased");
    ratio("BM_CatalogueFull", "BM_PlainPassRecordLog");
    // The mapped file's pages count in the resident set while they are mapped. The reads touch at most
    // the 16 MiB mapping; a copy of the image would add as much again.
    std::printf("peak RSS %.1f MiB, %.1f MiB before any archive was mapped (16 MiB mapping)\n", peakRssMiB(),
                g_baselineMiB);
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
