#ifndef PELMATIC_BENCH_COMMON_BENCHSUPPORT_H
#define PELMATIC_BENCH_COMMON_BENCHSUPPORT_H

#include "SampleArchive.h"
#include "archive/Catalogue.h"
#include "host/JobHost.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace pelmatic::bench {

/// A host that shows nothing and never cancels; messages go to stderr and are counted, so that a
/// benchmark can fail the run on any.
class SilentHost final : public jobs::JobHost {
public:
    void SetCaption(const std::string&) override {}
    void SetStep(const std::string&) override {}
    void SetProgressRange(std::uint32_t, std::uint32_t) override {}
    void StepProgress() override;
    bool IsCancelRequested() override { return false; }
    int ShowMessage(const std::string& text, const std::string& caption, unsigned) override;

    /// The number of messages shown.
    int messages = 0;

private:
    std::uint64_t m_steps = 0;
};

/// Empties `folder`, creating it when it is missing.
void EmptyFolder(const std::filesystem::path& folder);

/// Returns the number of entries in `folder`.
std::size_t EntriesIn(const std::filesystem::path& folder);

/// Runs `argv` (argv[0] a path) with stdout on /dev/null and returns its exit status, or -1 when it
/// cannot be started or does not exit normally.
int Spawn(const std::vector<std::string>& argv);

/// Runs `argv` (argv[0] a path) with stdout on /dev/null and returns its exit status, or -1 when it
/// cannot be started or does not exit normally; `usage` receives the child's resource use.
int Spawn(const std::vector<std::string>& argv, rusage& usage);

/// Writes `count` archives into `folder` in child processes (so that building them does not count in
/// the caller's peak memory), seeds 1 to `count`: sample archives of MaxSampleRecords records of each
/// kind, or full record logs. Returns their paths, or nothing when a step failed.
std::vector<std::string> WriteArchives(const std::filesystem::path& folder, const std::string& stem,
                                       std::size_t count, bool fullLog);

/// The floor of reading archives: map each file and compare every word of its record log (the first
/// 6 MiB) with the erased value, nothing else. Returns the number of erased words met.
std::size_t ScanRecordLogs(std::span<const std::string> paths);

/// Returns the bytes of heap in use now (the record lists' size is the growth while they live).
std::size_t HeapInUse();

/// Prints the usual table and keeps, per benchmark, its time per iteration (the median when the
/// benchmark was repeated) and its counters, for the verdicts printed after the run.
class VerdictReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    /// Prints "A / B = r (target t or less): met|MISSED", or only the ratio when `target` is 0;
    /// returns the ratio, or 0 when either time is missing. `cpu` compares CPU times instead of wall times.
    double Ratio(const std::string& a, const std::string& b, double target = 0, bool cpu = false) const;

    /// Benchmark name (without the aggregate suffix) to its wall and CPU times and counters.
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
    std::map<std::string, benchmark::UserCounters> counters;
};

/// Adds repetitions in random interleaving to the command line unless it names its own, so that the
/// ratios of a run compare times taken side by side under the same load.
std::vector<char*> WithRepetitions(int argc, char** argv, int repetitions);

/// A temporary folder holding a sample archive and an empty output folder "out", with the archive's
/// catalogue read.
struct SampleWorkspace {
    std::filesystem::path dir;
    std::filesystem::path out;
    std::string archive;
    archive::RecordCatalogue catalogue;
};

/// Makes `workspace` in a new folder of the temporary folder named after `name` and the process id,
/// with an archive built from `options`; returns false when a step fails or the archive lists no
/// voltage or no harmonics record.
bool MakeSampleWorkspace(SampleWorkspace& workspace, const std::string& name,
                         const sample::SampleOptions& options);

/// Runs the benchmarks of `program` after `setUp` has made `workspace`, then removes the workspace;
/// returns the process's exit status. With `verdicts`, the repetitions are interleaved at random
/// (WithRepetitions) and `verdicts` prints the ratios of the run.
int RunBenchmarks(int argc, char** argv, const char* program, bool (*setUp)(),
                  const SampleWorkspace& workspace, void (*verdicts)(const VerdictReporter&) = nullptr);

} // namespace pelmatic::bench

#endif
