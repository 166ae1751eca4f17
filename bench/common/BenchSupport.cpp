#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iterator>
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
    return jobs::IDOK;
}

void EmptyFolder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

int Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool MakeSampleWorkspace(SampleWorkspace& workspace, const std::string& name,
                         const sample::SampleOptions& options) {
    workspace.dir = fs::temp_directory_path() / ("pelmatic-bench-" + name + "-" + std::to_string(::getpid()));
    workspace.out = workspace.dir / "out";
    fs::create_directories(workspace.out);
    workspace.archive = (workspace.dir / "sample.IM2").string();
    const auto image = sample::BuildSampleImage(options);
    if (!sample::WriteFileAtomically(workspace.archive, image.Bytes).empty())
        return false;
    return workspace.catalogue.ReadFile(workspace.archive) == 0 &&
           !workspace.catalogue.m_voltageRecords.empty() && !workspace.catalogue.m_harmonicsRecords.empty();
}

int RunBenchmarks(int argc, char** argv, const char* program, bool (*setUp)(),
                  const SampleWorkspace& workspace) {
    benchmark::Initialize(&argc, argv);
    if (!setUp()) {
        std::fprintf(stderr, "%s: cannot build the sample archive\n", program);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workspace.dir);
    return 0;
}

} // namespace pelmatic::bench
