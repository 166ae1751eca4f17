// Selecting a record and drawing its preview: the record read again from its archive (9000 voltage
// values or 40 harmonic values) and evaluated as the protocol evaluates it, on the window's preview
// thread, until the window shows it, and the preview painted; real time, as the work spans two threads.
#include "BenchSupport.h"
#include "FrameEvents.h"
#include "app/MainFrame.h"
#include "app/RecordPreview.h"
#include "app/TitledChildWnd.h"
#include "app/Desktop.h"
#include "archive/Extraction.h"
#include "protocol/ProtocolSettings.h"

#include <QApplication>
#include <QFile>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

using namespace pelmatic;

bench::SampleWorkspace g_workspace;

bool SetUp()
{
    return bench::MakeSampleWorkspace(g_workspace, "preview", {.Seed = 11, .Records = 12});
}

// One selection of a record in a list, as the user clicks it, up to the painted preview, evaluated by
// the method of `settings`.
void SelectAndDraw(benchmark::State& state, bool voltage, const protocol::ProtocolSettings& settings = {})
{
    app::Desktop desktop;
    app::CMainFrame frame(&desktop);
    frame.SetPreviewSettings(settings);
    frame.show();
    const QStringList archives = {QFile::decodeName(QByteArray::fromStdString(g_workspace.archive))};
    if (!bench::RunUntil(&frame, &app::CMainFrame::readingFinished, [&] { frame.ReadArchives(archives); })) {
        state.SkipWithError("the sample archive was not read");
        return;
    }
    QTableView* list = (voltage ? frame.VoltagePane() : frame.HarmonicsPane())->List();
    const int rows = list->model()->rowCount();
    if (rows < 2) {
        state.SkipWithError("the sample archive lists too few records");
        return;
    }
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % rows;
        if (!bench::RunUntil(&frame, &app::CMainFrame::previewShown, [&] { list->selectRow(row); })) {
            state.SkipWithError("the preview did not show the selected record");
            return;
        }
        benchmark::DoNotOptimize(frame.Preview()->grab());
    }
    const auto shown = frame.Preview()->Shown();
    if (shown != (voltage ? app::CRecordPreview::Kind::Voltage : app::CRecordPreview::Kind::Harmonics))
        state.SkipWithError("the preview shows no record");
    else if (voltage && frame.Preview()->Voltage().values.size() != 9000)
        state.SkipWithError("the voltage record does not hold 9000 values");
}

void BM_SelectVoltageRecordAndDrawPreview(benchmark::State& state)
{
    SelectAndDraw(state, true);
}
BENCHMARK(BM_SelectVoltageRecordAndDrawPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// The in-force method, whose preview adds Pst (the flickermeter over the record).
protocol::ProtocolSettings CurrentMethod()
{
    protocol::ProtocolSettings settings;
    settings.Norms = protocol::NormsMethod::InForce;
    return settings;
}

void BM_SelectVoltageRecordAndDrawPreview_Current(benchmark::State& state)
{
    SelectAndDraw(state, true, CurrentMethod());
}
BENCHMARK(BM_SelectVoltageRecordAndDrawPreview_Current)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectHarmonicsRecordAndDrawPreview(benchmark::State& state)
{
    SelectAndDraw(state, false);
}
BENCHMARK(BM_SelectHarmonicsRecordAndDrawPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of a voltage selection on their own: the evaluation, and the painting of its result.
// The first voltage record of the sample archive.
archive::VoltageValues FirstVoltageRecord()
{
    archive::VoltageValues values;
    archive::ExtractRecord(g_workspace.catalogue.Voltage().front(), &values, nullptr);
    return values;
}

void BM_VoltagePreviewEvaluation(benchmark::State& state)
{
    const archive::VoltageValues values = FirstVoltageRecord();
    const protocol::ProtocolSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(app::PreviewVoltage(values, settings));
}
BENCHMARK(BM_VoltagePreviewEvaluation)->Unit(benchmark::kMillisecond);

void BM_VoltagePreviewEvaluation_Current(benchmark::State& state)
{
    const archive::VoltageValues values = FirstVoltageRecord();
    const protocol::ProtocolSettings settings = CurrentMethod();
    for (auto _ : state)
        benchmark::DoNotOptimize(app::PreviewVoltage(values, settings));
}
BENCHMARK(BM_VoltagePreviewEvaluation_Current)->Unit(benchmark::kMillisecond);

void BM_VoltagePreviewPaint(benchmark::State& state)
{
    const archive::VoltageValues values = FirstVoltageRecord();
    app::CRecordPreview preview;
    preview.resize(1000, 380);
    preview.ShowVoltage(QStringLiteral("Колебания напряжения"), app::PreviewVoltage(values, {}));
    for (auto _ : state)
        benchmark::DoNotOptimize(preview.grab());
}
BENCHMARK(BM_VoltagePreviewPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv, "bench_preview", SetUp, g_workspace);
}
