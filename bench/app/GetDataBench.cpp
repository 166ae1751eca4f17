// Get data with 100 sample archives chosen at once, offscreen: from a new main window to both lists
// painted, beside its floor measured in the same run: the same window painted with its lists empty
// after mapping and scanning the record logs of the same archives.

#include "BenchSupport.h"
#include "FrameEvents.h"
#include "app/MainFrame.h"
#include "app/TitledChildWnd.h"
#include "app/Desktop.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace pelmatic;

std::vector<std::string> g_paths;

/// A main window as the program shows it.
struct Window {
    app::Desktop desktop;
    app::CMainFrame frame{&desktop};

    Window()
    {
        frame.resize(1000, 700);
        frame.show();
    }

    void Paint()
    {
        benchmark::DoNotOptimize(frame.VoltagePane()->List()->grab());
        benchmark::DoNotOptimize(frame.HarmonicsPane()->List()->grab());
    }
};

void BM_GetData(benchmark::State& state)
{
    QStringList paths;
    for (const std::string& path : g_paths)
        paths << QFile::decodeName(QByteArray::fromStdString(path));
    for (auto _ : state) {
        Window window;
        if (!bench::RunUntil(&window.frame, &app::CMainFrame::readingFinished,
                             [&] { window.frame.ReadArchives(paths); })) {
            state.SkipWithError("the reading did not end");
            return;
        }
        window.Paint();
        if (window.frame.m_catalogue.Voltage().size() != g_paths.size() * sample::MaxSampleRecords) {
            state.SkipWithError("records missing");
            return;
        }
    }
}

void BM_GetDataFloor(benchmark::State& state)
{
    for (auto _ : state) {
        Window window;
        benchmark::DoNotOptimize(bench::ScanRecordLogs(g_paths));
        window.Paint();
    }
}

BENCHMARK(BM_GetData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetDataFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the window's settings stay apart from the user's
    std::vector<char*> args = bench::WithRepetitions(argc, argv, 5);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());

    char folder[] = "/tmp/pelmatic-bench-get-data-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("bench_get_data: mkdtemp");
        return 1;
    }
    g_paths = bench::WriteArchives(folder, "sample", 100, false);
    if (g_paths.empty()) {
        std::fprintf(stderr, "bench_get_data: cannot write the archives into %s\n", folder);
        std::filesystem::remove_all(folder);
        return 1;
    }
    bench::VerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio to the floor of the same run (%ld cores online):\n", ::sysconf(_SC_NPROCESSORS_ONLN));
    reporter.Ratio("BM_GetData/real_time", "BM_GetDataFloor/real_time", 1.5);
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
