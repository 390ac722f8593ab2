// The main track list with 10 000 records: from a decoded audio.get answer
// to a painted list (goal: under 30 ms), and one scrolled frame (layout and
// paint) beside Qt's own QListView over the same 10 000 titles.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "core/Services.h"
#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "library/TracksListController.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/NetworkActivityIndicator.h"

using namespace plastinka;

namespace {

// Record count for the JSON answer, and through it for the QListView titles.
constexpr int kRecords = 10000;

// Builds one JSON array with aid 1 to kRecords. The artist suffix is i % 97, so it runs 0 to 96
// and repeats: records 1 and 98 share "Исполнитель 1".
std::string answerText() {
    std::string json = "[";
    for (int i = 1; i <= kRecords; ++i) {
        // A comma goes before every object except the first.
        if (i > 1) json += ",";
        json += "{\"aid\":" + std::to_string(i) + ",\"owner_id\":1,\"artist\":\"Исполнитель " +
                std::to_string(i % 97) + "\",\"title\":\"Запись номер " + std::to_string(i) +
                "\",\"duration\":180,\"url\":\"https://127.0.0.1:9/audio/" + std::to_string(i) +
                ".mp3\"}";
    }
    return json + "]";
}

// Parsed once, on the first call. Every later call returns the same Value, so benchmarks copy it
// instead of parsing again.
const json::Value& answer() {
    static const json::Value value = *json::deserialize(answerText());
    return value;
}

// A 320x350 window holding the track list, plus an offscreen image the same size that each paint
// renders into.
struct MainList {
    MainList() {
        documents = std::filesystem::temp_directory_path() / "plastinka-list-bench";
        std::filesystem::create_directories(documents);
        shared.documentsDirectory = documents;
        shared.offline_json_path = (documents / "offline.json").string();
        services.mainQueue = &queue;
        services.networkIndicator = &indicator;
        window.resize(320, 350);
        // Shared and Services are filled in first because the controller's constructor receives
        // them.
        list = std::make_unique<TracksListController>(shared, services, &window);
        list->tableView()->setGeometry(0, 0, 320, 350);
        shared.currentList = list.get();
        window.show();
        // Made after the resize, so the image matches the 320x350 window.
        frame = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint() {
        QPainter painter(&frame);
        // DrawChildren without DrawWindowBackground paints the list and other children but not the
        // window's own background.
        window.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    std::filesystem::path documents;
    ManualMainQueue queue;
    ui::NetworkActivityIndicator indicator;
    Shared shared;
    Services services;
    QWidget window;
    std::unique_ptr<TracksListController> list;
    QImage frame;
};

// The answer arrives: the list takes it, reloads and paints its first frame.
void answerToPaintedList(benchmark::State& state) {
    MainList scene;
    for (auto _ : state) {
        // Untimed: the JSON is cleared and the list reloaded empty. The copy is also made here, so
        // the timed part is only the move, the reload and the paint.
        state.PauseTiming();
        scene.shared.audioGetJSON.reset();
        scene.list->reloadData();
        json::Value copy = answer();
        state.ResumeTiming();
        scene.shared.audioGetJSON = std::move(copy);
        scene.list->reloadData();
        scene.paint();
        // Keeps the compiler from dropping the painted pixels as unused.
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(answerToPaintedList)->Unit(benchmark::kMillisecond);

// One frame of a flick through the middle of the list: 7 points further,
// the rows that came into view laid out, the whole list painted.
void tracksListScrollFrame(benchmark::State& state) {
    MainList scene;
    scene.shared.audioGetJSON = answer();
    scene.list->reloadData();
    ui::TableView* table = scene.list->tableView();
    // Scrolling starts at half of the maximum offset, in the middle of the list.
    const double base = table->maximumContentOffset() / 2;
    double y = 0;
    for (auto _ : state) {
        // y goes 7, 14, …, 4004 and then back to 0, since 4004 is the first multiple of 7 above
        // 4000. So each frame lands between base and base + 4004.
        y = y > 4000 ? 0 : y + 7;
        table->setContentOffset(base + y);
        scene.paint();
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(tracksListScrollFrame)->Unit(benchmark::kMicrosecond);

// The same through Qt's QListView over the same titles, two lines a row.
void qListViewScrollFrame(benchmark::State& state) {
    QStringList titles;
    // Title and artist are joined by a newline, giving two lines per row as in the track list.
    for (const json::Value& record : answer().asList()) {
        titles << QString::fromStdString(record.find("title")->textForm() + "\n" +
                                         record.find("artist")->textForm());
    }
    QStringListModel model(titles);
    QListView view;
    view.setModel(&model);
    // Lets the view size every row from a single one.
    view.setUniformItemSizes(true);
    view.resize(320, 350);
    view.show();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    // Per-pixel mode is set before reading maximum(). In Qt's per-item mode the bar counts rows,
    // not pixels, so the 7-point steps would mean 7 rows.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    const int base = bar->maximum() / 2;
    int y = 0;
    for (auto _ : state) {
        y = y > 4000 ? 0 : y + 7;
        bar->setValue(base + y);
        // A new painter each frame; it ends when the iteration's scope closes.
        QPainter painter(&frame);
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(qListViewScrollFrame)->Unit(benchmark::kMicrosecond);

// Records the real time of each iteration run by benchmark name, skipping aggregate runs, then
// prints as usual.
struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> wall;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // The time is in the benchmark's own unit: ms for answerToPaintedList, µs for both
            // scroll frames.
            wall[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto at = [&](const char* name) {
        auto found = reporter.wall.find(name);
        // A benchmark that did not run gives NaN, so its ratios print nan.
        return found == reporter.wall.end() ? NAN : found->second;
    };
    // answerToPaintedList is in ms, the frames in µs.
    std::printf("ratio answer of 10 000 to painted list / 30 ms         %5.2f (goal < 1)\n",
                at("answerToPaintedList") / 30.0);
    // Both times are in µs, so the ratio has no unit.
    std::printf("ratio scroll frame, track list / QListView (10 000)    %5.2f (goal: about 1)\n",
                at("tracksListScrollFrame") / at("qListViewScrollFrame"));
    // 16 667 µs is one frame at 60 Hz.
    std::printf("ratio scroll frame, track list / 16.7 ms (60 Hz)       %5.3f\n",
                at("tracksListScrollFrame") / 16667.0);
    return 0;
}
