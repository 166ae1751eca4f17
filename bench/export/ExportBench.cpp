// The export job (one voltage and one harmonics record of a full sample archive, written to disk by the
// built-in spreadsheet server) against libxlsxwriter writing the same 9040 numbers into one column:
// in process, and as whole processes (pelmatic-cli export against xlsxwriter_column).

#include "XlsxwriterExport.h"

#include "BenchSupport.h"
#include "SampleArchive.h"
#include "archive/Catalogue.h"
#include "cli/RecordArg.h"
#include "host/JobHost.h"
#include "jobs/ExportJob.h"
#include "office/OfficeServers.h"
#include "ooxml/FolderOutput.h"
#include "ooxml/Session.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmatic::bench {
namespace {

namespace fs = std::filesystem;

// The workspace shared by the benchmarks below; SetUp must fill `selection` before one of them
// reads it.
struct Fixture : SampleWorkspace {
    jobs::JobRequest selection;
};

Fixture g_fixture;

// Servers and host are built anew inside the timed part, so their cost counts as part of each
// export.
void BM_ExportJob_InProcess(benchmark::State& state)
{
    for (auto _ : state) {
        // Clearing the previous iteration's files is kept out of the measured time.
        state.PauseTiming();
        EmptyFolder(g_fixture.out);
        state.ResumeTiming();
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, std::make_shared<ooxml::FolderOutput>(g_fixture.out));
        SilentHost host;
        office::ExportOutcome outcome;
        const auto status = office::ExportJob(host, servers, g_fixture.selection, outcome);
        // A zero status alone is not enough: a failed outcome or a single message to the host also
        // ends the run.
        if (status != 0 || outcome.Failed || host.messages != 0) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    // The folder is emptied before each export, so this counts the last iteration's files alone:
    // one workbook per selected record.
    if (EntriesIn(g_fixture.out) != 2)
        state.SkipWithError("expected two workbooks");
}

// The timed call extracts the records as well as writing them, so it covers reading the archive
// just as the job does.
void BM_Xlsxwriter_InProcess(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(g_fixture.out);
        state.ResumeTiming();
        if (const std::string error = WriteWithXlsxwriter(g_fixture.selection, (g_fixture.out / "column.xlsx").string());
            !error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

// Times the Spawn call alone for a ready command line, whose first element is the program; a
// non-zero result ends the run.
void RunProcess(benchmark::State& state, const std::vector<std::string>& argv)
{
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(g_fixture.out);
        state.ResumeTiming();
        if (Spawn(argv) != 0) {
            state.SkipWithError(("failed: " + argv[0]).c_str());
            break;
        }
    }
}

void BM_ExportCli_Process(benchmark::State& state)
{
    const auto& s = g_fixture.selection;
    // Each record is passed as ARCHIVE@TIME, here twice with the same archive.
    RunProcess(state, {PELMATIC_CLI, "export", "--voltage", g_fixture.archive + "@" + cli::FormatRecordTime(s.Voltage.Time),
                       "--harmonics", g_fixture.archive + "@" + cli::FormatRecordTime(s.Harmonics.Time),
                       "--output-dir", g_fixture.out.string()});
}

void BM_XlsxwriterColumn_Process(benchmark::State& state)
{
    const auto& s = g_fixture.selection;
    // The order is fixed by that program's main: archive, voltage time, harmonics time, output
    // file.
    RunProcess(state, {XLSXWRITER_COLUMN, g_fixture.archive, cli::FormatRecordTime(s.Voltage.Time),
                       cli::FormatRecordTime(s.Harmonics.Time), (g_fixture.out / "column.xlsx").string()});
}

BENCHMARK(BM_ExportJob_InProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xlsxwriter_InProcess)->Unit(benchmark::kMillisecond);
// Wall time is used because the work happens in a child process, which this process's own CPU time
// would leave out.
BENCHMARK(BM_ExportCli_Process)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XlsxwriterColumn_Process)->Unit(benchmark::kMillisecond)->UseRealTime();

bool SetUp()
{
    if (!MakeSampleWorkspace(g_fixture, "export", {}))
        return false;
    // front() needs a non-empty list, so the sample archive must hold at least one record of each
    // kind.
    g_fixture.selection.Voltage = g_fixture.catalogue.Voltage().front();
    g_fixture.selection.Harmonics = g_fixture.catalogue.Harmonics().front();
    return true;
}

} // namespace
} // namespace pelmatic::bench

int main(int argc, char** argv)
{
    using namespace pelmatic::bench;
    return RunBenchmarks(argc, argv, "bench_export", SetUp, g_fixture);
}
