// A search answer of 200 records shown on the search screen: decoding the
// answer (done off the main thread in the player) and the main thread's part,
// from the decoded answer to the screen painted with its rows (goal: under
// 10 ms). Beside Qt's own way: QJsonDocument, and a QListView over a
// QStandardItemModel of the same 200 rows, painted at the list's size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "core/Services.h"
#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "library/SearchResults.h"
#include "library/SearchViewController.h"
#include "library/TracksListController.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/NetworkActivityIndicator.h"

using namespace plastinka;

namespace {

constexpr int kRecords = 200;

// An audio.search answer as the service sends it: the number of matches
// first, then the records, with Cyrillic names and escaped slashes.
std::string answerText() {
    std::string json = "{\"response\":[" + std::to_string(kRecords * 7);
    for (int i = 1; i <= kRecords; ++i) {
        const std::string n = std::to_string(i);
        json += ",{\"aid\":" + std::to_string(456239000 + i) +
                ",\"owner_id\":" + std::to_string(1000 + i % 10) +
                ",\"artist\":\"Северное Сияние " + std::to_string(i % 13) +
                "\",\"title\":\"Дорога домой - версия " + n +
                "\",\"duration\":" + std::to_string(120 + i % 200) +
                ",\"url\":\"https:\\/\\/cs1-42.example.net\\/u1000\\/audios\\/" + n +
                ".mp3?extra=AbCdEfGh" + n + "\",\"lyrics_id\":\"" + n + "\",\"album\":\"" +
                std::to_string(i % 5) + "\"}";
    }
    return json + "]}";
}

const std::string& answer() {
    static const std::string text = answerText();
    return text;
}

struct SearchScreen {
    SearchScreen() {
        services.mainQueue = &queue;
        services.networkIndicator = &indicator;
        window.resize(320, 460);
        screen = new SearchViewController(shared, services, &window);
        shared.currentList = screen->list();
        shared.plMode = ListMode::SearchResults;
        window.show();
        frame = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    }
    // The answer taken as the screen takes it, the list reloaded and painted.
    void show(const std::optional<json::Value>& decoded) {
        shared.audioGetJSON = searchResults(decoded);
        screen->list()->reloadData();
        QPainter painter(&frame);
        window.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    void clear() {
        shared.audioGetJSON.reset();
        screen->list()->reloadData();
    }
    ManualMainQueue queue;
    ui::NetworkActivityIndicator indicator;
    Shared shared;
    Services services;
    QWidget window;
    SearchViewController* screen = nullptr;
    QImage frame;
};

struct QtList {
    QtList() {
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.resize(320, 310);
        view.show();
        frame = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void show(const QJsonDocument& decoded) {
        model.clear();
        const QJsonArray response = decoded.object().value(QStringLiteral("response")).toArray();
        for (qsizetype i = 1; i < response.size(); ++i) {
            const QJsonObject record = response[i].toObject();
            model.appendRow(new QStandardItem(record.value(QStringLiteral("title")).toString() +
                                              QLatin1Char('\n') +
                                              record.value(QStringLiteral("artist")).toString()));
        }
        QPainter painter(&frame);
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QStandardItemModel model;
    QListView view;
    QImage frame;
};

void searchAnswerDecode(benchmark::State& state) {
    for (auto _ : state) {
        auto decoded = json::deserialize(answer());
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(searchAnswerDecode)->Unit(benchmark::kMicrosecond);

void qJsonDocumentDecode(benchmark::State& state) {
    const QByteArray bytes = QByteArray::fromStdString(answer());
    for (auto _ : state) {
        QJsonDocument decoded = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(qJsonDocumentDecode)->Unit(benchmark::kMicrosecond);

// The main thread's part: from the decoded answer to the painted screen.
void searchAnswerShown(benchmark::State& state) {
    SearchScreen scene;
    const std::optional<json::Value> decoded = json::deserialize(answer());
    for (auto _ : state) {
        state.PauseTiming();
        scene.clear();
        state.ResumeTiming();
        scene.show(decoded);
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(searchAnswerShown)->Unit(benchmark::kMicrosecond);

void qListViewShown(benchmark::State& state) {
    QtList scene;
    const QJsonDocument decoded = QJsonDocument::fromJson(QByteArray::fromStdString(answer()));
    for (auto _ : state) {
        scene.show(decoded);
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(qListViewShown)->Unit(benchmark::kMicrosecond);

struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> cpu;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // Main-thread time: the machine may be shared, and everything
            // here runs on this one thread.
            cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The first answer a newly made search screen shows, in ms.
double firstShownMs() {
    SearchScreen scene;
    const std::optional<json::Value> decoded = json::deserialize(answer());
    const auto began = std::chrono::steady_clock::now();
    scene.show(decoded);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The very first paint in the process also loads fonts and artwork; the
    // player has done that for its main screen before any search.
    const double firstInProcess = firstShownMs();
    const double first = firstShownMs();
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto at = [&](const char* name) {
        auto found = reporter.cpu.find(name);
        return found == reporter.cpu.end() ? NAN : found->second;
    };
    const double decode = at("searchAnswerDecode"), qtDecode = at("qJsonDocumentDecode");
    const double shown = at("searchAnswerShown"), qtShown = at("qListViewShown");
    std::printf("search answer of %d records (%zu bytes), main-thread (CPU) times\n", kRecords,
                answer().size());
    std::printf("ratio decode, plastinka / QJsonDocument                 %5.2f\n",
                decode / qtDecode);
    std::printf("ratio shown (main thread), search screen / QListView    %5.2f\n", shown / qtShown);
    std::printf("ratio decode+shown, plastinka / QJsonDocument+QListView %5.2f\n",
                (decode + shown) / (qtDecode + qtShown));
    std::printf("ratio shown (main thread) / 10 ms                       %5.3f (goal < 1)\n",
                shown / 10000.0);
    std::printf(
        "first answer on a new screen, shown                     %5.1f ms"
        " (the first in the process: %.1f ms)\n",
        first, firstInProcess);
    return 0;
}
