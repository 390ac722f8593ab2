// Prints the throughput of the JSON layer against named peers and our ratio
// to each: the streaming reader on audio.get answers of 1 000, 10 000 and
// 100 000 records; the scanning reader and the writer on a 10 000-record
// offline.json; and the memory the built value holds against RapidJSON's
// document.
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <QByteArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AudioAnswers.h"
#include "HeapCounter.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "json/KtJsonParser.h"
#include "platform/Log.h"

namespace {

using namespace plastinka::json;

// Processor time of this thread: on a shared machine it counts only our own
// work, where wall time would count the neighbours' too.
double threadSeconds() {
    // Per-thread CPU clock, not wall time.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// MB/s of one round of `run`: as many calls as fit in ~0.1 s.
double roundRate(std::size_t bytes, const std::function<void()>& run) {
    // Calls run at least once and until 0.1 s of thread time has passed; e.g. 30 calls on a 3.3 MB
    // input in 0.1 s give 3.3e6 * 30 / 0.1 / 1e6 = 990 MB/s.
    int iterations = 0;
    double start = threadSeconds();
    double seconds = 0;
    do {
        run();
        ++iterations;
        seconds = threadSeconds() - start;
    } while (seconds < 0.1);
    return static_cast<double>(bytes) * iterations / seconds / 1e6;
}

// Best MB/s of each of `runs` over rounds that take turns, so that a busy
// moment of the machine weighs on all of them alike.
std::vector<double> bestRates(std::size_t bytes, const std::vector<std::function<void()>>& runs) {
    std::vector<double> best(runs.size(), 0.0);
    // One untimed call of each first, so first-use allocations and cold caches are not timed.
    for (const auto& run : runs) run();  // warm up
    // Seven rounds; in each, every run gets one timed round in turn, and only its best rate is
    // kept.
    for (int round = 0; round < 7; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            best[i] = std::max(best[i], roundRate(bytes, runs[i]));
        }
    }
    return best;
}

// The empty asm takes the value's address and clobbers memory, so the compiler must assume the
// value is read and cannot drop the work that produced it.
template <typename T>
void keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

// Bytes handed out by malloc: uordblks for arena blocks plus hblkhd for mmapped ones; a difference
// before and after an operation gives what it holds.
std::size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Ratio is ours over theirs: above 1 means ours is faster.
void printRow(const char* what, double ours, const char* peer, double theirs) {
    std::printf("  %-34s %9.1f MB/s   %-22s %9.1f MB/s   ratio %5.2fx\n", what, ours, peer, theirs,
                ours / theirs);
}

void benchStreaming(int records) {
    std::string answer = makeAudioGetAnswer(records);
    std::printf("\naudio.get answer, %d records, %.2f MB\n", records, answer.size() / 1e6);

    simdjson::dom::parser simdParser;
    // The padded copy and the QByteArray are made once here, so the timed lambdas cover parsing
    // only.
    simdjson::padded_string padded(answer);
    QByteArray bytes(answer.data(), static_cast<qsizetype>(answer.size()));
    auto rates = bestRates(answer.size(), {
                                              [&] { keep(parse(answer)); },
                                              [&] {
                                                  rapidjson::Document document;
                                                  document.Parse(answer.data(), answer.size());
                                                  keep(document);
                                              },
                                              [&] { keep(nlohmann::json::parse(answer)); },
                                              [&] {
                                                  simdjson::dom::element element;
                                                  auto error =
                                                      simdParser.parse(padded).get(element);
                                                  keep(error);
                                              },
                                              [&] { keep(QJsonDocument::fromJson(bytes)); },
                                          });
    // Indexes follow the lambdas' order above.
    double ours = rates[0], rapid = rates[1], nlohmannRate = rates[2], simd = rates[3],
           qt = rates[4];

    const char* row = "streaming reader (KtJsonParser)";
    printRow(row, ours, "RapidJSON Document", rapid);
    printRow(row, ours, "nlohmann::json", nlohmannRate);
    printRow(row, ours, "simdjson DOM", simd);
    printRow(row, ours, "QJsonDocument", qt);
}

// Measures memory twice: what the finished value still holds, by mallinfo2 differences, and the
// peak during reading, by HeapCounter.
void benchMemory(int records) {
    std::string answer = makeAudioGetAnswer(records);
    std::size_t before = heapInUse();
    auto value = parse(answer);
    std::size_t ours = heapInUse() - before;
    keep(value);
    // Our value is freed before the RapidJSON figure is taken.
    value.reset();

    before = heapInUse();
    // Allocated with new so the Document object itself is counted in the difference too.
    auto* document = new rapidjson::Document;
    document->Parse(answer.data(), answer.size());
    std::size_t rapid = heapInUse() - before;
    delete document;

    std::printf("\nmemory of a %d-record answer (%.2f MB of text)\n", records, answer.size() / 1e6);
    std::printf("  %-34s %9.2f MB     %-22s %9.2f MB        ratio %5.2fx\n", "held by our value",
                ours / 1e6, "RapidJSON Document", rapid / 1e6, static_cast<double>(ours) / rapid);

    // The values live in optionals declared outside, so building them falls inside the counted
    // span and freeing them, by reset, falls outside it.
    std::optional<Value> built;
    std::size_t oursPeak = heapPeakWhile([&] { built = parse(answer); });
    built.reset();
    std::optional<rapidjson::Document> document2;
    std::size_t rapidPeak = heapPeakWhile([&] {
        document2.emplace();
        document2->Parse(answer.data(), answer.size());
    });
    document2.reset();
    std::printf("  %-34s %9.2f MB     %-22s %9.2f MB        ratio %5.2fx\n", "peak while reading",
                oursPeak / 1e6, "RapidJSON Document", rapidPeak / 1e6,
                static_cast<double>(oursPeak) / rapidPeak);
}

void benchOfflineFile(int records) {
    // offline.json is what our writer makes of a list of track records.
    Value answer = *parse(makeAudioGetAnswer(records));
    Value tracks = *answer.find("response");
    std::string file = *JSONSerializer().serializeObject(tracks);
    std::printf("\noffline.json, %d records, %.2f MB\n", records, file.size() / 1e6);

    auto reading = bestRates(file.size(), {
                                              [&] { keep(deserialize(file)); },
                                              [&] {
                                                  rapidjson::Document document;
                                                  document.Parse(file.data(), file.size());
                                                  keep(document);
                                              },
                                          });
    printRow("scanning reader (JSONDeserializer)", reading[0], "RapidJSON Document", reading[1]);

    // The value and the RapidJSON document are built once here, so the writing rounds time
    // serialization only.
    Value stored = *deserialize(file);
    rapidjson::Document document;
    document.Parse(file.data(), file.size());
    auto writing =
        bestRates(file.size(), {
                                   [&] { keep(JSONSerializer().serializeObject(stored)); },
                                   [&] {
                                       rapidjson::StringBuffer buffer;
                                       rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                                       document.Accept(writer);
                                       keep(buffer);
                                   },
                               });
    printRow("writer (JSONSerializer)", writing[0], "RapidJSON Writer", writing[1]);
}

}  // namespace

int main() {
    // Only errors are logged, so log output does not add to the timed work.
    plastinka::log::setMinimumLevel(plastinka::log::Level::Error);
#ifndef NDEBUG
    std::printf("warning: not a Release build; the figures mean little\n");
#endif
    std::printf(
        "JSON layer throughput (thread time, best of 7 alternating rounds; higher is better; ratio "
        "= ours / "
        "peer)\n");
    // Three answer sizes, each ten times the last.
    for (int records : {1000, 10000, 100000}) benchStreaming(records);
    benchOfflineFile(10000);
    benchMemory(10000);
    return 0;
}
