// Scrolling a table of 100 000 rows must cost the same per frame as one of
// 100 (only the rows on screen are built), and a frame of the track list must
// paint in under 4 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <map>
#include <string>

#include "SampleTrackList.h"
#include "platform/ManualMainQueue.h"

using namespace plastinka;

namespace {

struct Scene {
    explicit Scene(int rows) : list(queue, rows, &window) {
        window.resize(320, 350);
        list.tableView()->setGeometry(0, 0, 320, 350);
        window.show();
        list.numberTitles = false;
        list.currentRow = -1;
        list.tableView()->reloadData();
        frame = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint() {
        QPainter painter(&frame);
        window.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    ManualMainQueue queue;
    QWidget window;
    gallery::SampleTrackList list;
    QImage frame;
};

// Scrolls the same stretch of the table by 7 points a frame (a flick's step),
// far down the long table, laying out the rows that came into view and, when
// asked, painting.
void scroll(benchmark::State& state, bool paint) {
    Scene scene(int(state.range(0)));
    ui::TableView* table = scene.list.tableView();
    const double base =
        table->maximumContentOffset() > 10000 ? table->maximumContentOffset() / 2 : 0;
    const double span = std::min(4000.0, table->maximumContentOffset());
    double y = 0;
    for (auto _ : state) {
        y += 7;
        if (y > span) y = 0;
        table->setContentOffset(base + y);
        if (paint) {
            scene.paint();
            benchmark::DoNotOptimize(scene.frame.constBits());
        }
    }
    state.counters["cells_built"] = table->cellsCreated();
}

// One whole frame: layout and paint.
void scrollFrames(benchmark::State& state) { scroll(state, true); }
BENCHMARK(scrollFrames)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Only the layout work of a frame.
void scrollLayoutOnly(benchmark::State& state) { scroll(state, false); }
BENCHMARK(scrollLayoutOnly)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A whole frame of the track-list look: seven rows with shadows, images and
// separators.
void trackListFrame(benchmark::State& state) {
    Scene scene(1000);
    for (auto _ : state) {
        scene.paint();
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(trackListFrame)->Unit(benchmark::kMicrosecond);

// Collects the per-iteration times to print the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Wall time and CPU time: on a shared machine the CPU time is the steadier.
    auto ratio = [&](const char* a, const char* b) {
        if (!reporter.times.count(a) || !reporter.times.count(b)) return;
        std::printf("ratio %-48s wall %5.2f  cpu %5.2f (goal: about 1)\n",
                    (std::string(a) + " / " + b).c_str(), reporter.times[a] / reporter.times[b],
                    reporter.cpuTimes[a] / reporter.cpuTimes[b]);
    };
    ratio("scrollFrames/100000", "scrollFrames/100");
    ratio("scrollLayoutOnly/100000", "scrollLayoutOnly/100");
    if (reporter.times.count("trackListFrame")) {
        std::printf("trackListFrame wall %.3f ms, cpu %.3f ms per frame (goal: under 4 ms)\n",
                    reporter.times["trackListFrame"] / 1000.0,
                    reporter.cpuTimes["trackListFrame"] / 1000.0);
    }
    benchmark::Shutdown();
    return 0;
}
