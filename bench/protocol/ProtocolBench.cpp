// The protocol of one voltage and one harmonics record of a full sample archive: as a whole process
// (pelmatic-cli protocol), and in process split into its parts (extraction alone, each section alone,
// both) to show where the time goes, beside the floor of the job measured in the same run.
//
// The floor is the work the document itself makes necessary, done the plainest way: parse every XML
// part of the five templates; write out the protocol's two largest parts (the voltage chart and the
// text), held parsed; write out the two largest parts of each embedded chart workbook (its sheet and
// its styles: the workbook holds the chart's cells, not a chart of its own), held parsed, and deflate them into that workbook's package; put the workbooks into the
// document package and deflate it. The embedded workbooks are there because a pasted chart carries
// its data, so that Word and LibreOffice can edit it ("Edit Data"); the floor the issue first set had
// no such part, since the document had none then. The job is measured twice: writing into memory,
// against the floor as above, and writing the file, against the floor that also writes its bytes to
// a file the way the job publishes one (a temporary name, flushed to the disk, then renamed).
//
// The evidence part's cost: the job in memory against the protocol built from the same extracted
// values without an evidence part or fingerprint (what the job did before protocols carried their
// evidence), by both methods, wall and CPU time of the whole process (the archive's digest runs on a
// thread of its own); and the digest of the sample archive alone.
#include "BenchSupport.h"
#include "SampleArchive.h"
#include "archive/Catalogue.h"
#include "archive/Extraction.h"
#include "cli/RecordArg.h"
#include "host/JobHost.h"
#include "office/OfficeServers.h"
#include "ooxml/FolderOutput.h"
#include "ooxml/Session.h"
#include "ooxml/package/Package.h"
#include "jobs/ProtocolEvidence.h"
#include "jobs/ProtocolJob.h"
#include "jobs/SourceDigest.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolTemplates.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace pelmatic::bench {
namespace {

namespace fs = std::filesystem;

using ParsedParts = std::vector<std::pair<std::string, std::unique_ptr<pugi::xml_document>>>;

struct Fixture : SampleWorkspace {
    jobs::JobRequest selection;
    protocol::ProtocolSettings settings;
    /// The two largest XML parts of a protocol the job wrote, parsed, for the floor to write out.
    ParsedParts largestParts;
    /// Each embedded workbook of that protocol: its part name and its two largest XML parts, parsed.
    std::vector<std::pair<std::string, ParsedParts>> workbooks;
};

/// An output location that keeps the document in memory: the job without the file system.
class MemoryOutput final : public ooxml::OutputLocation {
public:
    std::filesystem::path Write(const std::string& stem, const std::string& extension,
                                const std::string& bytes) override
    {
        ++written;
        size = bytes.size();
        return stem + extension;
    }
    void Published(const std::filesystem::path&) override {}
    int written = 0;
    std::size_t size = 0;
};

Fixture g_fixture;

/// Returns a protocol selection of the chosen entries (an entry left out when its flag is false).
jobs::JobRequest Selection(bool voltage, bool harmonics) {
    jobs::JobRequest selection;
    selection.JobKind = jobs::JobKindProtocol;
    if (voltage)
        selection.Voltage = g_fixture.selection.Voltage;
    if (harmonics)
        selection.Harmonics = g_fixture.selection.Harmonics;
    return selection;
}

/// Runs the job in process on `selection` (by the method of `settings`), writing into memory.
void RunJobInMemory(benchmark::State& state, const jobs::JobRequest& selection,
                    const protocol::ProtocolSettings& settings = g_fixture.settings) {
    for (auto _ : state) {
        auto output = std::make_shared<MemoryOutput>();
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, output);
        SilentHost host;
        const auto status = protocol::ProtocolJob(host, servers, selection, settings, PELMATIC_TEMPLATES);
        if (status != 0 || host.messages != 0 || output->written != 1) {
            state.SkipWithError("the protocol job failed");
            return;
        }
    }
}

/// As RunJobInMemory, the protocol without its evidence: the records extracted as the job extracts them,
/// then the protocol built from those values without an evidence part, its fingerprint left out.
void RunJobInMemoryWithoutEvidence(benchmark::State& state, const jobs::JobRequest& selection,
                                   const protocol::ProtocolSettings& settings = g_fixture.settings) {
    for (auto _ : state) {
        archive::VoltageValues voltage;
        archive::HarmonicValues harmonics;
        if (archive::ExtractSelectedRecords(selection.Voltage, selection.Harmonics, &voltage, &harmonics) !=
            archive::StatusOk) {
            state.SkipWithError("the records cannot be extracted");
            return;
        }
        auto output = std::make_shared<MemoryOutput>();
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, output);
        SilentHost host;
        protocol::EvidenceLog log;
        if (!protocol::RebuildProtocol(host, servers, selection, settings, PELMATIC_TEMPLATES, voltage, harmonics,
                                       log) ||
            host.messages != 0 || output->written != 1) {
            state.SkipWithError("the protocol failed");
            return;
        }
    }
}

/// Runs the job in process on `selection` (by the method of `settings`), writing into the output folder.
void RunJob(benchmark::State& state, const jobs::JobRequest& selection,
            const protocol::ProtocolSettings& settings = g_fixture.settings) {
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(g_fixture.out);
        state.ResumeTiming();
        office::OfficeServers servers;
        ooxml::RegisterBuiltInServers(servers, std::make_shared<ooxml::FolderOutput>(g_fixture.out));
        SilentHost host;
        const auto status = protocol::ProtocolJob(host, servers, selection, settings, PELMATIC_TEMPLATES);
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
        // Both records of one archive, as the job extracts them: one walk.
        const jobs::JobRequest both = Selection(true, true);
        benchmark::DoNotOptimize(
            archive::ExtractSelectedRecords(both.Voltage, both.Harmonics, &voltage, &harmonics));
        if (voltage.size() != 9000 || harmonics.size() != 40) {
            state.SkipWithError("records not found");
            return;
        }
    }
}

/// Returns `parts` written out as they stand.
ooxml::Package WriteParts(const ParsedParts& parts)
{
    ooxml::Package package;
    for (const auto& [name, doc] : parts) {
        std::ostringstream text;
        doc->save(text, "", pugi::format_raw);
        package.Write(name, std::move(text).str());
    }
    return package;
}

/// The floor of the job (see the top of the file), the embedded workbooks left out when `workbooks` is
/// false (the floor as the issue first set it); returns the document's bytes.
std::string FloorBytes(bool workbooks = true)
{
    std::size_t nodes = 0;
    for (const std::string_view name : {protocol::ReportTemplate, protocol::VoltageTemplate,
                                        protocol::CurrentTemplate, protocol::VoltageChartTemplate,
                                        protocol::CurrentChartTemplate}) {
        const ooxml::Package package = ooxml::Package::Open(fs::path(PELMATIC_TEMPLATES) / name);
        for (const std::string& part : package.PartNames()) {
            if (!part.ends_with(".xml") && !part.ends_with(".rels"))
                continue;
            pugi::xml_document doc;
            const std::string& bytes = package.Read(part);
            if (doc.load_buffer(bytes.data(), bytes.size()))
                nodes += static_cast<std::size_t>(std::distance(doc.begin(), doc.end()));
        }
    }
    benchmark::DoNotOptimize(nodes);
    ooxml::Package written = WriteParts(g_fixture.largestParts);
    for (const auto& [name, parts] : g_fixture.workbooks)
        if (workbooks)
            written.Write(name, WriteParts(parts).SaveToBytes());
    return written.SaveToBytes();
}

void BM_ProtocolFloor(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorBytes());
}

void BM_ProtocolFloor_WithoutWorkbooks(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorBytes(false));
}

/// The floor with the document written to a file, published as the job publishes one.
void BM_ProtocolFloor_ToFile(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(g_fixture.out);
        state.ResumeTiming();
        ooxml::FolderOutput output(g_fixture.out);
        output.Published(output.Write("Протокол", ".docx", FloorBytes()));
    }
    if (EntriesIn(g_fixture.out) != 1)
        state.SkipWithError("expected one document");
}

void BM_ProtocolJob_FrameOnly(benchmark::State& state)
{
    RunJob(state, Selection(false, false));
}

void BM_ProtocolJob_VoltageOnly(benchmark::State& state)
{
    RunJob(state, Selection(true, false));
}

/// The in-force method, whose voltage section adds Pst (the flickermeter over the record).
protocol::ProtocolSettings CurrentMethod()
{
    protocol::ProtocolSettings settings = g_fixture.settings;
    settings.Norms = protocol::NormsMethod::InForce;
    return settings;
}

void BM_ProtocolJob_VoltageOnly_Current(benchmark::State& state)
{
    RunJob(state, Selection(true, false), CurrentMethod());
}

void BM_ProtocolJob_Both_Current(benchmark::State& state)
{
    RunJob(state, g_fixture.selection, CurrentMethod());
}

void BM_ProtocolJob_HarmonicsOnly(benchmark::State& state)
{
    RunJob(state, Selection(false, true));
}

void BM_ProtocolJob_Both(benchmark::State& state)
{
    RunJob(state, g_fixture.selection);
}

void BM_ProtocolJob_Both_InMemory(benchmark::State& state)
{
    RunJobInMemory(state, g_fixture.selection);
}

void BM_ProtocolJob_Both_InMemory_WithoutEvidence(benchmark::State& state)
{
    RunJobInMemoryWithoutEvidence(state, g_fixture.selection);
}

/// The legacy method, whose protocol is the cheaper: the evidence is the larger part of it.
protocol::ProtocolSettings LegacyMethod()
{
    protocol::ProtocolSettings settings = g_fixture.settings;
    settings.Norms = protocol::NormsMethod::Legacy;
    return settings;
}

void BM_ProtocolJob_Both_InMemory_Legacy(benchmark::State& state)
{
    RunJobInMemory(state, g_fixture.selection, LegacyMethod());
}

void BM_ProtocolJob_Both_InMemory_Legacy_WithoutEvidence(benchmark::State& state)
{
    RunJobInMemoryWithoutEvidence(state, g_fixture.selection, LegacyMethod());
}

/// The SHA-256 of the whole sample archive as the job computes it (the largest part of the evidence's cost).
void BM_SourceDigest_Archive(benchmark::State& state)
{
    for (auto _ : state) {
        const auto digest = protocol::MappedFileDigest(g_fixture.archive);
        if (!digest) {
            state.SkipWithError("the archive cannot be read");
            return;
        }
        benchmark::DoNotOptimize(digest->digest);
    }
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
BENCHMARK(BM_ProtocolJob_VoltageOnly_Current)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolJob_HarmonicsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolJob_Both)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolJob_Both_Current)->Unit(benchmark::kMillisecond);
// Wall time, and the CPU time of the whole process (the digest's thread included).
BENCHMARK(BM_ProtocolJob_Both_InMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ProtocolJob_Both_InMemory_WithoutEvidence)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ProtocolJob_Both_InMemory_Legacy)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ProtocolJob_Both_InMemory_Legacy_WithoutEvidence)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_SourceDigest_Archive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolFloor_ToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolFloor_WithoutWorkbooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtocolCli_Process)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Parses the two largest XML parts of `package` into `parts`; false when it has fewer or one is malformed.
bool LargestParts(const ooxml::Package& package, ParsedParts& parts)
{
    std::vector<std::pair<std::size_t, std::string>> sizes;
    for (const std::string& part : package.PartNames())
        if (part.ends_with(".xml"))
            sizes.emplace_back(package.Read(part).size(), part);
    std::sort(sizes.rbegin(), sizes.rend());
    for (std::size_t k = 0; k < 2 && k < sizes.size(); ++k) {
        auto doc = std::make_unique<pugi::xml_document>();
        const std::string& bytes = package.Read(sizes[k].second);
        if (!doc->load_buffer(bytes.data(), bytes.size()))
            return false;
        parts.emplace_back(sizes[k].second, std::move(doc));
    }
    return parts.size() == 2;
}

bool SetUp()
{
    // A full archive: as many records of each kind as the record log holds.
    if (!MakeSampleWorkspace(g_fixture, "protocol", {.Seed = 1, .Records = sample::MaxSampleRecords}))
        return false;
    // The last records of the lists lie deepest in the log's walk order.
    g_fixture.selection.Voltage = g_fixture.catalogue.Voltage().back();
    g_fixture.selection.Harmonics = g_fixture.catalogue.Harmonics().back();
    g_fixture.settings.ProtocolNo = "1/2026";
    g_fixture.settings.ProtocolDate = "18 декабря 2026 г.";
    g_fixture.settings.OmraNo = "0042";

    // One protocol written, for the parts the floor writes out.
    office::OfficeServers servers;
    ooxml::RegisterBuiltInServers(servers, std::make_shared<ooxml::FolderOutput>(g_fixture.out));
    SilentHost host;
    if (protocol::ProtocolJob(host, servers, g_fixture.selection, g_fixture.settings, PELMATIC_TEMPLATES) != 0 ||
        host.messages != 0 || EntriesIn(g_fixture.out) != 1)
        return false;
    const ooxml::Package written = ooxml::Package::Open(fs::directory_iterator(g_fixture.out)->path());
    EmptyFolder(g_fixture.out);
    if (!LargestParts(written, g_fixture.largestParts))
        return false;
    for (const std::string& part : written.PartNames()) {
        if (!part.ends_with(".xlsx"))
            continue;
        g_fixture.workbooks.emplace_back(part, ParsedParts{});
        if (!LargestParts(ooxml::Package::FromBytes(written.Read(part)), g_fixture.workbooks.back().second))
            return false;
    }
    return !g_fixture.workbooks.empty();
}

void PrintVerdicts(const VerdictReporter& reporter)
{
    std::printf("\nratio to the floor of the same run (%ld cores online):\n", ::sysconf(_SC_NPROCESSORS_ONLN));
    // The job in memory is timed by its wall time and its process's CPU time (the name says so).
    const std::string inMemory = "BM_ProtocolJob_Both_InMemory";
    const auto timed = [](const std::string& name) { return name + "/process_time/real_time"; };
    reporter.Ratio(timed(inMemory), "BM_ProtocolFloor", 2.0);
    reporter.Ratio("BM_ProtocolJob_Both", "BM_ProtocolFloor_ToFile", 2.0);
    std::printf("against the floor without the embedded workbooks (as the issue first set it):\n");
    reporter.Ratio(timed(inMemory), "BM_ProtocolFloor_WithoutWorkbooks");
    std::printf("the protocol with its evidence part against the same protocol without it:\n");
    for (const char* method : {"", "_Legacy"}) {
        const std::string with = inMemory + method;
        for (const bool cpu : {false, true})
            reporter.Ratio(timed(with), timed(with + "_WithoutEvidence"), 1.2, cpu);
    }
}

} // namespace
} // namespace pelmatic::bench

int main(int argc, char** argv)
{
    using namespace pelmatic::bench;
    return RunBenchmarks(argc, argv, "bench_protocol", SetUp, g_fixture, PrintVerdicts);
}
