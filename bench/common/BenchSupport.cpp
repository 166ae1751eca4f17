/*
 * Gives the benchmark programs their shared parts: sample archives on disk, the floor that reading
 * is compared with, child processes, and a reporter that remembers times. The data for a verdict
 * flows one way: WithRepetitions adds flags before benchmark::Initialize, ReportRuns stores times
 * by benchmark name during the run, and Ratio looks them up afterwards. RunBenchmarks keeps that
 * order for programs built on a SampleWorkspace and removes its folder at the end.
 */
#include "BenchSupport.h"

#include "archive/MappedFile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pelmatic::bench {

namespace fs = std::filesystem;

void SilentHost::StepProgress() {
    benchmark::DoNotOptimize(++m_steps);
}

int SilentHost::ShowMessage(const std::string& text, const std::string& caption, unsigned) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    ++messages;
    // Answering at once lets a job that asks something go on without a user.
    return jobs::IDOK;
}

void EmptyFolder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

std::size_t EntriesIn(const fs::path& folder) {
    // A default-constructed iterator marks the end. Subfolders count as one entry each and are not
    // entered; a missing folder throws.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

int Spawn(const std::vector<std::string>& argv) {
    rusage usage{};
    return Spawn(argv, usage);
}

int Spawn(const std::vector<std::string>& argv, rusage& usage) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // The pointers borrow the strings of `argv`, and the null entry ends the list for the new
    // program.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applied in the child only, so the caller's stdout is untouched and the child's stderr stays
    // visible.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, which is why argv[0] has to be a path.
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    // wait4 reports the resource use of this one child. A child ended by a signal gives -1, not an
    // exit status.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> WriteArchives(const fs::path& folder, const std::string& stem, std::size_t count,
                                       bool fullLog) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (std::size_t k = 1; k <= count; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%03zu.IM2", stem.c_str(), k);
        paths.push_back((folder / name).string());
    }
    // Four writers, each taking every fourth archive.
    constexpr std::size_t writers = 4;
    std::vector<pid_t> children;
    for (std::size_t w = 0; w < writers; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            // With `count` 10, writer 1 takes indexes 1, 5 and 9 with seeds 2, 6 and 10, so no two
            // writers touch the same file.
            for (std::size_t k = w; k < count; k += writers) {
                sample::SampleOptions options{.Seed = k + 1, .Records = sample::MaxSampleRecords};
                options.FullLog = fullLog;
                if (!sample::WriteFileAtomically(paths[k], sample::BuildSampleImage(options).Bytes).empty())
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    bool ok = true;
    for (const pid_t child : children) {
        int status = 0;
        // A failed fork left -1 here, which waitpid would take as "any child", so it is ruled out
        // first. The loop goes on after a failure so that every started writer is still waited
        // for.
        const bool done = child > 0 && ::waitpid(child, &status, 0) == child;
        ok = ok && done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok ? paths : std::vector<std::string>{};
}

std::size_t ScanRecordLogs(std::span<const std::string> paths) {
    constexpr std::size_t recordLogBytes = 0x180000 * 4;
    std::size_t erased = 0;
    for (const std::string& path : paths) {
        archive::MappedFile file;
        if (file.open(path) != archive::StatusOk)
            continue;
        const auto bytes = file.bytes().first(std::min(recordLogBytes, file.bytes().size()));
        // An erased word reads the same in either byte order: raw words, a loop the compiler vectorises.
        for (std::size_t k = 0; k + 4 <= bytes.size(); k += 4) {
            std::uint32_t word;
            // Copying avoids reading the bytes through a pointer of another type.
            std::memcpy(&word, bytes.data() + k, 4);
            erased += word == 0xFFFFFFFFu;
        }
    }
    return erased;
}

std::size_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks, so both are
    // needed.
    return info.uordblks + info.hblkhd;
}

void VerdictReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // When a benchmark is repeated, its single repetitions are passed over and the median
        // alone is kept. run_name carries no "_median" suffix, so lookups use the plain name.
        if ((single || median) && run.iterations > 0 && !run.error_occurred) {
            // Adjusted times are in the benchmark's own unit, so two benchmarks compared by Ratio
            // must share one.
            times[run.run_name.str()] = run.GetAdjustedRealTime();
            cpuTimes[run.run_name.str()] = run.GetAdjustedCPUTime();
            counters[run.run_name.str()] = run.counters;
        }
    }
}

double VerdictReporter::Ratio(const std::string& a, const std::string& b, double target, bool cpu) const {
    const std::map<std::string, double>& of = cpu ? cpuTimes : times;
    const auto ta = of.find(a);
    const auto tb = of.find(b);
    // A benchmark left out by a filter has no entry; nothing is printed then.
    if (ta == of.end() || tb == of.end() || tb->second <= 0)
        return 0;
    const double ratio = ta->second / tb->second;
    const char* const what = cpu ? " (CPU)" : "";
    // For example, 12 ms over 10 ms gives 1.20, which meets a target of 1.3.
    if (target > 0)
        std::printf("%-40s / %-40s = %5.2f%s (target %.2f or less): %s\n", a.c_str(), b.c_str(), ratio, what, target,
                    ratio <= target ? "met" : "MISSED");
    else
        std::printf("%-40s / %-40s = %5.2f%s\n", a.c_str(), b.c_str(), ratio, what);
    return ratio;
}

std::vector<char*> WithRepetitions(int argc, char** argv, int repetitions) {
    // Static because the returned pointers refer to these strings after the function has ended.
    static std::vector<std::string> added;
    std::vector<char*> args(argv, argv + argc);
    const bool own = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        // 23 is the length of the flag's name, so any value after it matches.
        return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
    });
    if (!own) {
        added = {"--benchmark_repetitions=" + std::to_string(repetitions),
                 "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"};
        for (std::string& arg : added)
            args.push_back(arg.data());
    }
    args.push_back(nullptr);
    return args;
}

bool MakeSampleWorkspace(SampleWorkspace& workspace, const std::string& name,
                         const sample::SampleOptions& options) {
    // The process id keeps runs going on at the same time in separate folders.
    workspace.dir = fs::temp_directory_path() / ("pelmatic-bench-" + name + "-" + std::to_string(::getpid()));
    workspace.out = workspace.dir / "out";
    fs::create_directories(workspace.out);
    workspace.archive = (workspace.dir / "sample.IM2").string();
    const auto image = sample::BuildSampleImage(options);
    if (!sample::WriteFileAtomically(workspace.archive, image.Bytes).empty())
        return false;
    return workspace.catalogue.ReadFile(workspace.archive) == 0 &&
           !workspace.catalogue.Voltage().empty() && !workspace.catalogue.Harmonics().empty();
}

int RunBenchmarks(int argc, char** argv, const char* program, bool (*setUp)(),
                  const SampleWorkspace& workspace, void (*verdicts)(const VerdictReporter&)) {
    // argv[argc] is null by the language's rules, so both vectors end in a null that `count`
    // leaves out.
    std::vector<char*> args = verdicts ? WithRepetitions(argc, argv, 5) : std::vector<char*>(argv, argv + argc + 1);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (!setUp()) {
        std::fprintf(stderr, "%s: cannot build the sample archive\n", program);
        fs::remove_all(workspace.dir);
        return 1;
    }
    if (verdicts) {
        VerdictReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        verdicts(reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    fs::remove_all(workspace.dir);
    return 0;
}

} // namespace pelmatic::bench
