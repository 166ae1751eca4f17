// Refilling and drawing the two record lists after a read, with many records listed.
#include "app/MainFrame.h"
#include "app/TitledChildWnd.h"
#include "app/Desktop.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

using namespace pelmatic;

void Fill(archive::RecordList& records, std::size_t count)
{
    records.clear();
    for (std::size_t i = 0; i < count; ++i) {
        archive::RecordRef ref;
        ref.Time = {static_cast<std::uint16_t>(2000 + i / 500000), static_cast<std::uint16_t>(1 + i / 40000 % 12), 0,
                    static_cast<std::uint16_t>(1 + i / 1440 % 28), static_cast<std::uint16_t>(i / 60 % 24),
                    static_cast<std::uint16_t>(i % 60), 0, 0};
        ref.Path = "/data/archives/archive-" + std::to_string(i / 150) + ".IM2";
        records.push_back(ref);
    }
}

// Rebuilding both lists and drawing what a window shows of them.
void BM_RefillAndDraw(benchmark::State& state)
{
    app::Desktop desktop;
    app::CMainFrame frame(&desktop);
    frame.resize(1000, 700);
    frame.show();
    Fill(frame.m_catalogue.Voltage(), static_cast<std::size_t>(state.range(0)));
    Fill(frame.m_catalogue.Harmonics(), static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        frame.FillRecordLists();
        frame.VoltagePane()->List()->scrollToBottom();
        benchmark::DoNotOptimize(frame.VoltagePane()->List()->grab());
        benchmark::DoNotOptimize(frame.HarmonicsPane()->List()->grab());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_RefillAndDraw)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
