// The protocol of one voltage and one harmonics record of a full sample archive, written to disk:
// as a whole process (pelmatic-cli protocol, the figure that counts), and in process split into its
// parts (extraction alone, each section alone, both) to show where the time goes.

#include "BenchSupport.h"
#include "SampleArchive.h"
#include "archive/Catalogue.h"
#include "archive/Extraction.h"
#include "cli/RecordArg.h"
#include "jobs/JobHost.h"
#include "office/OfficeServers.h"
#include "ooxml/FolderOutput.h"
#include "ooxml/Session.h"
#include "protocol/ProtocolJob.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmatic::bench {
namespace {

namespace fs = std::filesystem;

struct Fixture : SampleWorkspace {
    archive::RecordSelection selection;
    protocol::ProtocolSettings settings;
};

Fixture g_fixture;

/// Returns a protocol selection of the chosen entries (an entry left out when its flag is false).
archive::RecordSelection Selection(bool voltage, bool harmonics)
{
    archive::RecordSelection selection;
    selection.JobKind = archive::JobKindProtocol;
    if (voltage)
        selection.Voltage = g_fixture.selection.Voltage;
    if (harmonics)
        selection.Harmonics = g_fixture.selection.Harmonics;
    return selection;
}

/// Runs the job in process on `selection`, writing into the output folder.
void RunJob(benchmark::State& state, const archive::RecordSelection& selection)
{
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(g_fixture.out);
        state.ResumeTiming();
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, std::make_shared<ooxml::FolderOutput>(g_fixture.out));
        SilentHost host;
        const auto status = protocol::ProtocolJob(host, servers, selection, g_fixture.settings, PELMATIC_TEMPLATES);
        if (status != 0 || host.messages != 0) {
            state.SkipWithError("the protocol job failed");
            return;
        }
    }
    if (EntriesIn(g_fixture.out) != 1)
        state.SkipWithError("expected one document");
}

void BM_Extraction_BothRecords(benchmark::State& state)
{
    for (auto _ : state) {
        archive::VoltageValues voltage;
        archive::HarmonicValues harmonics;
        // The job extracts each entry alone, so the archive is walked twice.
        benchmark::DoNotOptimize(archive::ExtractSelectedRecords(Selection(true, false), &voltage, nullptr));
        benchmark::DoNotOptimize(archive::ExtractSelectedRecords(Selection(false, true), nullptr, &harmonics));
        if (voltage.size() != 9000 || harmonics.size() != 40) {
            state.SkipWithError("records not found");
            return;
        }
    }
}

void BM_ProtocolJob_FrameOnly(benchmark::State& state)
{
    RunJob(state, Selection(false, false));
}

void BM_ProtocolJob_VoltageOnly(benchmark::State& state)
{
    RunJob(state, Selection(true, false));
}

void BM_ProtocolJob_HarmonicsOnly(benchmark::State& state)
{
    RunJob(state, Selection(false, true));
}

void BM_ProtocolJob_Both(benchmark::State& state)
{
    RunJob(state, g_fixture.selection);
}

void BM_ProtocolCli_Process(benchmark::State& state)
{
    const auto& s = g_fixture.selection;
    const std::string docx = (g_fixture.out / "протокол.docx").string();
    const std::vector<std::string> argv = {
        PELMATIC_CLI, "protocol", "--voltage", g_fixture.archive + "@" + cli::FormatRecordTime(s.Voltage.Time),
        "--harmonics", g_fixture.archive + "@" + cli::FormatRecordTime(s.Harmonics.Time), "--number", "1/2026",
        "--date", "18 декабря 2026 г.", "--meter", "0042", "--chief-name", "Петров П. П.", "--device-type",
        "ИБП-3000", "--device-mode", "номинальный", "--class", "A", "-o", docx, "--force"};
    for (auto _ : state) {
        if (Spawn(argv) != 0) {
            state.SkipWithError("pelmatic-cli protocol failed");
            return;
        }
    }
}

BENCHMARK(BM_Extraction_BothRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolJob_FrameOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolJob_VoltageOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolJob_HarmonicsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolJob_Both)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolCli_Process)->Unit(benchmark::kMillisecond)->UseRealTime();

bool SetUp()
{
    // A full archive: as many records of each kind as the record log holds.
    if (!MakeSampleWorkspace(g_fixture, "protocol", {.Seed = 1, .Records = sample::MaxSampleRecords}))
        return false;
    // The last records of the lists lie deepest in the log's walk order.
    g_fixture.selection.Voltage = g_fixture.catalogue.m_voltageRecords.back();
    g_fixture.selection.Harmonics = g_fixture.catalogue.m_harmonicsRecords.back();
    g_fixture.settings.ProtocolNo = "1/2026";
    g_fixture.settings.ProtocolDate = "18 декабря 2026 г.";
    g_fixture.settings.OmraNo = "0042";
    return true;
}

} // namespace
} // namespace pelmatic::bench

int main(int argc, char** argv)
{
    using namespace pelmatic::bench;
    return RunBenchmarks(argc, argv, "bench_protocol", SetUp, g_fixture);
}
