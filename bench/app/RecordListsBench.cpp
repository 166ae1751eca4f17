// Refilling and drawing the two record lists after a read, with many records listed.
#include "app/MainFrame.h"
#include "app/TitledChildWnd.h"
#include "app/Desktop.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

using namespace pelmatic;

/// Lists `count` voltage and as many harmonics records, 150 to an archive, as reading them would.
void Fill(archive::RecordCatalogue& catalogue, std::size_t count)
{
    catalogue.Clear();
    std::vector<archive::SystemTime> times;
    for (std::size_t i = 0; i < count; ++i) {
        times.push_back({static_cast<std::uint16_t>(2000 + i / 500000), static_cast<std::uint16_t>(1 + i / 40000 % 12), 0,
                         static_cast<std::uint16_t>(1 + i / 1440 % 28), static_cast<std::uint16_t>(i / 60 % 24),
                         static_cast<std::uint16_t>(i % 60), 0, 0});
        if (times.size() == 150 || i + 1 == count) {
            catalogue.AppendTimes("/data/archives/archive-" + std::to_string(i / 150) + ".IM2", times, times);
            times.clear();
        }
    }
    catalogue.Sort();
}

// Rebuilding both lists and drawing what a window shows of them.
void BM_RefillAndDraw(benchmark::State& state)
{
    app::Desktop desktop;
    app::CMainFrame frame(&desktop);
    frame.resize(1000, 700);
    frame.show();
    Fill(frame.m_catalogue, static_cast<std::size_t>(state.range(0)));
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
    // Must precede the QApplication, which picks its platform when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
