// Answer times of the local service over loopback, against the goals it is
// held to: audio.get of a 10 000-record account under 50 ms, and small
// requests fast enough for 1 000 per second on 2 cores (1 ms each on one
// connection is the equivalent budget). Each result carries its ratio to the
// goal ("goal_ratio" below 1 means within the goal).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "LocalService.h"

namespace {

using plastinka::testing::LocalService;

struct Fixture {
    Fixture() {
        service.populate(2, 10000);
        bulkToken = service.token(2);
        demoToken = service.token(1);
    }
    LocalService service;
    std::string bulkToken;
    std::string demoToken;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void run(benchmark::State& state, const std::string& path, double goalMs) {
    httplib::Client client(fixture().service.baseUrl());
    client.set_keep_alive(true);
    size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto result = client.Get(path.c_str());
        if (!result || result->status != 200) {
            state.SkipWithError("request failed");
            return;
        }
        bytes = result->body.size();
        benchmark::DoNotOptimize(result->body.data());
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
    state.counters["goal_ms"] = goalMs;
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    state.counters["goal_ratio"] =
        elapsed.count() / static_cast<double>(std::max<int64_t>(1, state.iterations())) / goalMs;
}

void AudioGet10000(benchmark::State& state) {
    run(state, "/method/audio.get?uid=2&access_token=" + fixture().bulkToken, 50.0);
}

void SmallRequest(benchmark::State& state) {
    run(state, "/method/getProfiles?uid=1&access_token=" + fixture().demoToken, 1.0);
}

BENCHMARK(AudioGet10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SmallRequest)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
