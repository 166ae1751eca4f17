#ifndef PELMATIC_BENCH_COMMON_BENCHSUPPORT_H
#define PELMATIC_BENCH_COMMON_BENCHSUPPORT_H

#include "SampleArchive.h"
#include "archive/Catalogue.h"
#include "jobs/JobHost.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmatic::bench {

/// A host that shows nothing and never cancels; messages go to stderr and are counted, so that a
/// benchmark can fail the run on any.
class SilentHost final : public jobs::JobHost {
public:
    void SetCaption(const std::string&) override {}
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
/// returns the process's exit status.
int RunBenchmarks(int argc, char** argv, const char* program, bool (*setUp)(),
                  const SampleWorkspace& workspace);

} // namespace pelmatic::bench

#endif
