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
#include <string>
#include <vector>

#include "AudioAnswers.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "json/KtJsonParser.h"
#include "platform/Log.h"

namespace {

using namespace plastinka::json;

// Processor time of this thread: on a shared machine it counts only our own
// work, where wall time would count the neighbours' too.
double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Best MB/s of `run` over repeated timed rounds of at least ~0.15 s each.
double megabytesPerSecond(std::size_t bytes, const std::function<void()>& run) {
    run();  // warm up
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        int iterations = 0;
        double start = threadSeconds();
        double seconds = 0;
        do {
            run();
            ++iterations;
            seconds = threadSeconds() - start;
        } while (seconds < 0.15);
        best = std::max(best, static_cast<double>(bytes) * iterations / seconds / 1e6);
    }
    return best;
}

template <typename T>
void keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

std::size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void printRow(const char* what, double ours, const char* peer, double theirs) {
    std::printf("  %-34s %9.1f MB/s   %-22s %9.1f MB/s   ratio %5.2fx\n", what, ours, peer, theirs,
                ours / theirs);
}

void benchStreaming(int records) {
    std::string answer = makeAudioGetAnswer(records);
    std::printf("\naudio.get answer, %d records, %.2f MB\n", records, answer.size() / 1e6);

    double ours = megabytesPerSecond(answer.size(), [&] { keep(parse(answer)); });
    double rapid = megabytesPerSecond(answer.size(), [&] {
        rapidjson::Document document;
        document.Parse(answer.data(), answer.size());
        keep(document);
    });
    double nlohmannRate =
        megabytesPerSecond(answer.size(), [&] { keep(nlohmann::json::parse(answer)); });
    simdjson::dom::parser simdParser;
    simdjson::padded_string padded(answer);
    double simd = megabytesPerSecond(answer.size(), [&] {
        simdjson::dom::element element;
        auto error = simdParser.parse(padded).get(element);
        keep(error);
    });
    QByteArray bytes(answer.data(), static_cast<qsizetype>(answer.size()));
    double qt = megabytesPerSecond(answer.size(), [&] { keep(QJsonDocument::fromJson(bytes)); });

    const char* row = "streaming reader (KtJsonParser)";
    printRow(row, ours, "RapidJSON Document", rapid);
    printRow(row, ours, "nlohmann::json", nlohmannRate);
    printRow(row, ours, "simdjson DOM", simd);
    printRow(row, ours, "QJsonDocument", qt);
}

void benchMemory(int records) {
    std::string answer = makeAudioGetAnswer(records);
    std::size_t before = heapInUse();
    auto value = parse(answer);
    std::size_t ours = heapInUse() - before;
    keep(value);
    value.reset();

    before = heapInUse();
    auto* document = new rapidjson::Document;
    document->Parse(answer.data(), answer.size());
    std::size_t rapid = heapInUse() - before;
    delete document;

    std::printf("\nmemory held by the built value, %d records (%.2f MB of text)\n", records,
                answer.size() / 1e6);
    std::printf("  %-34s %9.2f MB     %-22s %9.2f MB        ratio %5.2fx\n", "our value",
                ours / 1e6, "RapidJSON Document", rapid / 1e6, static_cast<double>(ours) / rapid);
}

void benchOfflineFile(int records) {
    // offline.json is what our writer makes of a list of track records.
    Value answer = *parse(makeAudioGetAnswer(records));
    Value tracks = *answer.find("response");
    std::string file = *JSONSerializer().serializeObject(tracks);
    std::printf("\noffline.json, %d records, %.2f MB\n", records, file.size() / 1e6);

    double ours = megabytesPerSecond(file.size(), [&] { keep(deserialize(file)); });
    double rapid = megabytesPerSecond(file.size(), [&] {
        rapidjson::Document document;
        document.Parse(file.data(), file.size());
        keep(document);
    });
    printRow("scanning reader (JSONDeserializer)", ours, "RapidJSON Document", rapid);

    Value stored = *deserialize(file);
    rapidjson::Document document;
    document.Parse(file.data(), file.size());
    double write =
        megabytesPerSecond(file.size(), [&] { keep(JSONSerializer().serializeObject(stored)); });
    double rapidWrite = megabytesPerSecond(file.size(), [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        keep(buffer);
    });
    printRow("writer (JSONSerializer)", write, "RapidJSON Writer", rapidWrite);
}

}  // namespace

int main() {
    plastinka::log::setMinimumLevel(plastinka::log::Level::Error);
#ifndef NDEBUG
    std::printf("warning: not a Release build; the figures mean little\n");
#endif
    std::printf(
        "JSON layer throughput (thread time, best of 5 rounds; higher is better; ratio = ours / "
        "peer)\n");
    for (int records : {1000, 10000, 100000}) benchStreaming(records);
    benchOfflineFile(10000);
    benchMemory(10000);
    return 0;
}
