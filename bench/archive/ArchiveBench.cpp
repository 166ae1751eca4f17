// Reading archives as pelmatic-cli list does: 1, 10 and 100 sample archives (150 + 150 records each)
// and 10 and 100 full record logs (145 + 3045 records each), each beside its floor measured in the
// same run: map each file and compare every word of its record log with the erased value, nothing
// else. In process (the list command with its output formatted and discarded) and as whole processes
// (pelmatic-cli list against this program's --scan-floor); also the extraction of one voltage and one
// harmonics record.

#include "BenchSupport.h"
#include "archive/ArchiveReader.h"
#include "archive/Catalogue.h"
#include "archive/Extraction.h"
#include "cli/Command.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using namespace pelmatic;
using namespace pelmatic::archive;
namespace fs = std::filesystem;

struct Sets {
    std::vector<std::string> samples;
    std::vector<std::string> full;
    RecordRef voltage;
    RecordRef harmonics;
    std::string self;
};

Sets g_sets;

std::vector<std::string> firstOf(const std::vector<std::string>* set, std::int64_t count)
{
    return {set->begin(), set->begin() + std::min<std::int64_t>(count, static_cast<std::int64_t>(set->size()))};
}

/// Swallows what it is given, as /dev/null would, without the system calls.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

/// The list command in process: every file read, the lists sorted and printed to nowhere.
void List(benchmark::State& state, const std::vector<std::string>* set)
{
    const std::vector<std::string> paths = firstOf(set, state.range(0));
    std::vector<std::string_view> args{"list"};
    args.insert(args.end(), paths.begin(), paths.end());
    NullBuffer buffer;
    std::ostream out(&buffer);
    cli::CommandIo io{out, out};
    for (auto _ : state) {
        if (cli::RunCli(args, io) != cli::ExitSuccess) {
            state.SkipWithError("list failed");
            return;
        }
    }
    state.counters["files"] = static_cast<double>(paths.size());
}

/// The floor of List in process.
void Floor(benchmark::State& state, const std::vector<std::string>* set)
{
    const std::vector<std::string> paths = firstOf(set, state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(pelmatic::bench::ScanRecordLogs(paths));
    state.counters["files"] = static_cast<double>(paths.size());
}

/// Runs `argv` as a whole process per iteration. (Its peak resident set is measured by scripts/bench:
/// a child started from this process inherits this process's peak through exec.)
void Process(benchmark::State& state, std::vector<std::string> argv)
{
    for (auto _ : state) {
        if (pelmatic::bench::Spawn(argv) != 0) {
            state.SkipWithError(("failed: " + argv[0]).c_str());
            return;
        }
    }
}

void ListProcess(benchmark::State& state, const std::vector<std::string>* set)
{
    std::vector<std::string> argv{PELMATIC_CLI, "list"};
    const std::vector<std::string> paths = firstOf(set, state.range(0));
    argv.insert(argv.end(), paths.begin(), paths.end());
    Process(state, std::move(argv));
}

void FloorProcess(benchmark::State& state, const std::vector<std::string>* set)
{
    std::vector<std::string> argv{g_sets.self, "--scan-floor"};
    const std::vector<std::string> paths = firstOf(set, state.range(0));
    argv.insert(argv.end(), paths.begin(), paths.end());
    Process(state, std::move(argv));
}

/// The walk alone: every block of every file handed to a handler that does nothing.
void Walk(benchmark::State& state, const std::vector<std::string>* set)
{
    const std::vector<std::string> paths = firstOf(set, state.range(0));
    for (auto _ : state) {
        std::size_t blocks = 0;
        for (const std::string& path : paths) {
            ArchiveReader reader;
            reader.ReadArchive(path, 2, [&blocks](const SystemTime&, unsigned, std::size_t, const unsigned char*) {
                ++blocks;
                return 0;
            });
        }
        benchmark::DoNotOptimize(blocks);
    }
}

/// The catalogue alone (no printing), with the heap the two lists take.
void Catalogue(benchmark::State& state, const std::vector<std::string>* set)
{
    const std::vector<std::string> paths = firstOf(set, state.range(0));
    double listsMiB = 0;
    for (auto _ : state) {
        const std::size_t before = pelmatic::bench::HeapInUse();
        RecordCatalogue catalogue;
        for (const std::string& path : paths)
            catalogue.AppendFile(path);
        catalogue.Sort();
        listsMiB = static_cast<double>(pelmatic::bench::HeapInUse() - before) / (1 << 20);
        benchmark::DoNotOptimize(catalogue.Voltage().size());
    }
    state.counters["lists_MiB"] = listsMiB;
}

void BM_ExtractVoltageAndHarmonics(benchmark::State& state)
{
    for (auto _ : state) {
        VoltageValues voltage;
        HarmonicValues harmonics;
        if (ExtractSelectedRecords(g_sets.voltage, g_sets.harmonics, &voltage, &harmonics) != StatusOk ||
            voltage.size() != 9000 || harmonics.size() != 40)
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(voltage.data());
    }
}

BENCHMARK_CAPTURE(List, samples, &g_sets.samples)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Floor, samples, &g_sets.samples)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(List, full, &g_sets.full)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Floor, full, &g_sets.full)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ListProcess, samples, &g_sets.samples)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FloorProcess, samples, &g_sets.samples)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ListProcess, full, &g_sets.full)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FloorProcess, full, &g_sets.full)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Walk, full, &g_sets.full)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Catalogue, full, &g_sets.full)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractVoltageAndHarmonics)->Unit(benchmark::kMicrosecond);

/// Prints the ratios to the floors, the growth from 10 to 100 files and the memory verdict.
void PrintVerdicts(const pelmatic::bench::VerdictReporter& reporter)
{
    std::printf("\nratios to the floor of the same run (%ld cores online):\n", ::sysconf(_SC_NPROCESSORS_ONLN));
    reporter.Ratio("List/samples/1", "Floor/samples/1");
    reporter.Ratio("List/samples/10", "Floor/samples/10");
    reporter.Ratio("List/samples/100", "Floor/samples/100", 1.3);
    reporter.Ratio("List/full/10", "Floor/full/10");
    reporter.Ratio("List/full/100", "Floor/full/100", 1.5);
    reporter.Ratio("ListProcess/samples/100/real_time", "FloorProcess/samples/100/real_time", 1.3);
    reporter.Ratio("ListProcess/full/100/real_time", "FloorProcess/full/100/real_time", 1.5);

    const auto growth = [&](const char* name, const std::string& ten, const std::string& hundred) {
        const auto a = reporter.times.find(ten), b = reporter.times.find(hundred);
        if (a != reporter.times.end() && b != reporter.times.end() && a->second > 0)
            std::printf("%-18s grows as N^%.2f from 10 to 100 files\n", name, std::log10(b->second / a->second));
    };
    growth("list, samples", "List/samples/10", "List/samples/100");
    growth("floor, samples", "Floor/samples/10", "Floor/samples/100");
    growth("list, full logs", "List/full/10", "List/full/100");
    growth("floor, full logs", "Floor/full/10", "Floor/full/100");

    const auto lists = reporter.counters.find("Catalogue/full/100");
    if (lists != reporter.counters.end())
        std::printf("record lists of 100 full logs: %.1f MiB of heap (scripts/bench checks the peak resident set of "
                    "pelmatic-cli list against 64 MiB + the lists)\n",
                    lists->second.at("lists_MiB").value);
}

} // namespace

int main(int argc, char** argv)
{
    // The floor as a whole process: this program, mapping and scanning the files it is given.
    if (argc >= 2 && std::strcmp(argv[1], "--scan-floor") == 0) {
        const std::vector<std::string> paths(argv + 2, argv + argc);
        std::printf("%zu\n", pelmatic::bench::ScanRecordLogs(paths));
        return 0;
    }
    std::vector<char*> args = pelmatic::bench::WithRepetitions(argc, argv, 5);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());

    char folder[] = "/tmp/pelmatic-bench-archives-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("bench_archive: mkdtemp");
        return 1;
    }
    g_sets.self = fs::canonical("/proc/self/exe").string();
    g_sets.samples = pelmatic::bench::WriteArchives(folder, "sample", 100, false);
    g_sets.full = pelmatic::bench::WriteArchives(folder, "full", 100, true);
    RecordCatalogue catalogue;
    if (g_sets.samples.empty() || g_sets.full.empty() || catalogue.ReadFile(g_sets.samples.front()) != StatusOk ||
        catalogue.Voltage().size() < 71 || catalogue.Harmonics().size() < 41) {
        std::fprintf(stderr, "bench_archive: cannot write the archives into %s\n", folder);
        fs::remove_all(folder);
        return 1;
    }
    g_sets.voltage = catalogue.Voltage()[70];
    g_sets.harmonics = catalogue.Harmonics()[40];

    pelmatic::bench::VerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintVerdicts(reporter);
    fs::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
