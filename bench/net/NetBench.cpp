// Network transport benchmark, against a local server in this process:
//  1. 2000 small JSON GETs through HTTPClient (4 in flight, JSON decoded,
//     callbacks on the main queue) versus the same requests through a bare
//     curl multi loop with 4 handles, in alternating rounds, with the CPU
//     each thread spends per request;
//  2. a 200 MB download through a raw request operation versus
//     `curl -o /dev/null`: the operation's body goes to /dev/null too (a file
//     output stream), and, as a second figure, to memory (the default)
//     versus libcurl alone into memory;
// and the delay main-thread delivery adds to each callback.
#include <curl/curl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/HTTPClient.h"
#include "net/JSONRequestOperation.h"
#include "net/OutputStream.h"
#include "platform/ManualMainQueue.h"

namespace {

using namespace plastinka;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 2000;
constexpr int kInFlight = 4;
constexpr std::size_t kDownloadBytes = 200u << 20;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

const std::string& smallJson() {
    static const std::string body =
        R"({"response":[3,{"aid":101,"owner_id":5,"artist":"Кино","title":"Группа крови","duration":285,)"
        R"("url":"http://127.0.0.1/a.mp3"},{"aid":102,"owner_id":5,"artist":"ДДТ","title":"Осень"}]})";
    return body;
}

// The main queue of the client, wrapped to measure how long each posted
// callback waits before the main thread runs it.
class TimedMainQueue : public MainQueue {
  public:
    void post(Task task) override {
        auto posted = Clock::now();
        inner.post([this, posted, task = std::move(task)] {
            delays.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - posted).count());
            task();
        });
    }
    TimerHandle after(double s, Task task) override { return inner.after(s, std::move(task)); }
    TimerHandle every(double s, Task task) override { return inner.every(s, std::move(task)); }
    double now() const override { return inner.now(); }

    ManualMainQueue inner;
    std::vector<double> delays;  // microseconds
};

long peakRssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

long currentRssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// CPU time each thread of this process has used so far, in microseconds,
// summed by thread name ("main" for the main thread; the server's threads
// share the program's name).
std::map<std::string, double> threadCpu() {
    std::map<std::string, double> cpu;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (entry.path().filename() == std::to_string(getpid())) name = "main";
        std::ifstream schedstat(entry.path() / "schedstat");
        double ns = 0;
        schedstat >> ns;
        cpu[name] += ns / 1000.0;
    }
    return cpu;
}

// Adds the CPU used since `before` to `total`.
void addCpuSince(const std::map<std::string, double>& before,
                 std::map<std::string, double>& total) {
    for (const auto& [name, us] : threadCpu()) {
        auto it = before.find(name);
        total[name] += us - (it == before.end() ? 0 : it->second);
    }
}

// "server 31.0  main 4.2 ...", microseconds per request, largest first.
std::string describeCpu(const std::map<std::string, double>& total, int requests) {
    std::vector<std::pair<double, std::string>> parts;
    double sum = 0;
    for (const auto& [name, us] : total) {
        double perRequest = us / requests;
        sum += perRequest;
        // Thread names: the server's threads carry the program's name; the
        // JSON queue's name is cut to its last 15 characters.
        std::string shown = name == "bench_net"         ? "server"
                            : name == "plastinka-net"   ? "network"
                            : name == "uest.processing" ? "json-queue"
                                                        : name;
        if (perRequest >= 0.5) parts.emplace_back(perRequest, shown);
    }
    std::sort(parts.rbegin(), parts.rend());
    char text[64];
    std::snprintf(text, sizeof text, "%5.1f us:", sum);
    std::string line = text;
    for (const auto& [us, name] : parts) {
        std::snprintf(text, sizeof text, " %s %.1f", name.c_str(), us);
        line += text;
    }
    return line;
}

// A client as the player makes it: JSON operations registered; no
// reachability monitor, which a benchmark has no use for.
std::unique_ptr<HTTPClient> makeClient(MainQueue& main, const std::string& base) {
    HTTPClientOptions options;
    options.monitorReachability = false;
    auto client = std::make_unique<HTTPClient>(main, base, options);
    client->registerHTTPOperationClass(JSONRequestOperation::kind());
    return client;
}

// 2000 JSON GETs through the client, all asked for at once (the queue runs
// four at a time); the rate, in requests per second.
double clientRequestRate(const std::string& base) {
    ManualMainQueue main;
    auto client = makeClient(main, base);
    int done = 0;
    int failed = 0;
    auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
        client->getPath(
            "small.json", {},
            [&](HTTPRequestOperation&, const ResponseValue& value) {
                ++done;
                if (!value.json) ++failed;
            },
            [&](HTTPRequestOperation&, const ErrorRecord&) {
                ++done;
                ++failed;
            });
    }
    main.runUntil([&] { return done == kRequests; }, 300);
    double elapsed = seconds(start);
    if (failed) std::fprintf(stderr, "client: %d requests failed\n", failed);
    return kRequests / elapsed;
}

// The median time a callback waits on the main queue, in microseconds. The
// requests of this round are issued from the callbacks, four in flight, so
// the main thread is idle whenever one arrives (as a player's is) and the
// wait is what delivery itself adds; the timing wrapper costs the main
// thread work that the rate rounds do not carry.
double medianDeliveryDelay(const std::string& base) {
    TimedMainQueue main;
    auto client = makeClient(main, base);
    int issued = 0;
    int done = 0;
    std::function<void()> issue = [&] {
        ++issued;
        client->getPath(
            "small.json", {},
            [&](HTTPRequestOperation&, const ResponseValue&) {
                ++done;
                if (issued < kRequests) issue();
            },
            [&](HTTPRequestOperation&, const ErrorRecord&) {
                ++done;
                if (issued < kRequests) issue();
            });
    };
    for (int i = 0; i < kInFlight; ++i) issue();
    main.inner.runUntil([&] { return done == kRequests; }, 300);
    auto delays = main.delays;
    if (delays.empty()) return 0;
    std::nth_element(delays.begin(), delays.begin() + delays.size() / 2, delays.end());
    return delays[delays.size() / 2];
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The header lines the client sends with every request (its defaults), so
// that the bare loop asks the server exactly the same.
std::vector<std::string> clientHeaderLines() {
    ManualMainQueue main;
    auto request = makeClient(main, "http://127.0.0.1/")->requestWithMethod("GET", "small.json");
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers) {
        lines.push_back(name + ": " + value);
    }
    return lines;
}

double bareCurlRequestRate(const std::string& url) {
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles(kInFlight);
    std::vector<std::string> bodies(kInFlight);
    curl_slist* headers = nullptr;
    for (const auto& line : clientHeaderLines()) headers = curl_slist_append(headers, line.c_str());
    int started = 0;
    int finished = 0;
    auto launch = [&](int slot) {
        bodies[slot].clear();
        curl_multi_remove_handle(multi, handles[slot]);
        curl_multi_add_handle(multi, handles[slot]);
        ++started;
    };
    for (int slot = 0; slot < kInFlight; ++slot) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[slot]);
        curl_easy_setopt(easy, CURLOPT_PRIVATE,
                         reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
        handles[slot] = easy;
    }
    auto start = Clock::now();
    for (int slot = 0; slot < kInFlight; ++slot) launch(slot);
    while (finished < kRequests) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* slotPointer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slotPointer);
            ++finished;
            int slot = static_cast<int>(reinterpret_cast<intptr_t>(slotPointer));
            if (started < kRequests) launch(slot);
        }
        if (finished < kRequests) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    double elapsed = seconds(start);
    for (CURL* easy : handles) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headers);
    curl_multi_cleanup(multi);
    return kRequests / elapsed;
}

// `sink`: a file to write the body to, or empty to keep it in memory.
double operationDownloadRate(const std::string& url, const std::string& sink, long& peakDeltaMb) {
    ManualMainQueue main;
    URLRequest request;
    request.url = url;
    auto operation = HTTPRequestOperation::create(main, request);
    if (!sink.empty()) operation->setOutputStream(std::make_shared<FileOutputStream>(sink));
    bool done = false;
    std::size_t received = 0;
    operation->setCompletionBlockWithSuccess(
        [&](HTTPRequestOperation& op, const ResponseValue&) {
            received = op.responseBodyLength();
            done = true;
        },
        [&](HTTPRequestOperation&, const ErrorRecord& error) {
            std::fprintf(stderr, "download failed: %s\n", error.description.c_str());
            done = true;
        });
    long before = currentRssKb();
    resetPeakRss();
    auto start = Clock::now();
    operation->start();
    main.runUntil([&] { return done; }, 600);
    double elapsed = seconds(start);
    peakDeltaMb = (peakRssKb() - before) / 1024;
    if (received != kDownloadBytes)
        std::fprintf(stderr, "download: %zu bytes received\n", received);
    return (kDownloadBytes / 1048576.0) / elapsed;
}

// A reference with the same work as ours: libcurl alone, keeping the body
// in memory (reserved from the announced length, as the operation does).
std::size_t collectReserved(char* data, std::size_t size, std::size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    if (body->capacity() < kDownloadBytes) body->reserve(kDownloadBytes);
    body->append(data, size * count);
    return size * count;
}

double bareCurlMemoryDownloadRate(const std::string& url) {
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectReserved);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    auto start = Clock::now();
    curl_easy_perform(easy);
    double elapsed = seconds(start);
    curl_easy_cleanup(easy);
    if (body.size() != kDownloadBytes)
        std::fprintf(stderr, "bare download: %zu bytes\n", body.size());
    return (kDownloadBytes / 1048576.0) / elapsed;
}

double curlToolDownloadRate(const std::string& url) {
    std::string command = "curl -s -o /dev/null '" + url + "'";
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double elapsed = seconds(start);
    if (status != 0) std::fprintf(stderr, "curl -o /dev/null failed (%d)\n", status);
    return (kDownloadBytes / 1048576.0) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    // Optional: "requests" or "download" runs only that part.
    std::string only = argc > 1 ? argv[1] : "";
    httplib::Server server;
    server.set_keep_alive_max_count(100000);
    // The client keeps its connections open: let the server drop them soon
    // after the last round, so stopping it does not wait long.
    server.set_keep_alive_timeout(1);
    server.set_tcp_nodelay(true);
    server.Get("/small.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(smallJson(), "application/json");
    });
    static const std::string block(1 << 20, 'z');
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kDownloadBytes, "application/octet-stream",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                     std::size_t part = std::min<std::size_t>(length, block.size());
                                     part = std::min(part, kDownloadBytes - offset);
                                     return sink.write(block.data(), part);
                                 });
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    // Warm up both paths (connections, threads, allocator), then run
    // alternating rounds. The machines are shared and their speed drifts
    // from second to second: each client round is compared with the bare
    // round right after it, and the ratio is the median of those pairs.
    double client = 0, bare = 0, ratio = 0, medianDelayUs = 0;
    std::map<std::string, double> clientCpu, bareCpu;
    constexpr int kRounds = 15;
    if (only != "download") {
        clientRequestRate(base);
        bareCurlRequestRate(base + "small.json");
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            auto before = threadCpu();
            double clientRound = clientRequestRate(base);
            addCpuSince(before, clientCpu);
            before = threadCpu();
            double bareRound = bareCurlRequestRate(base + "small.json");
            addCpuSince(before, bareCpu);
            client = std::max(client, clientRound);
            bare = std::max(bare, bareRound);
            ratios.push_back(clientRound / bareRound);
        }
        std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
        ratio = ratios[kRounds / 2];
        medianDelayUs = medianDeliveryDelay(base);
    }
    long peakMb = 0, discardPeakMb = 0;
    double discarded = 0, tool = 0, kept = 0, memory = 0;
    if (only != "requests") {
        for (int round = 0; round < 3; ++round) {
            long peak = 0;
            discarded = std::max(discarded, operationDownloadRate(base + "big", "/dev/null", peak));
            discardPeakMb = std::max(discardPeakMb, peak);
            tool = std::max(tool, curlToolDownloadRate(base + "big"));
            kept = std::max(kept, operationDownloadRate(base + "big", "", peak));
            peakMb = std::max(peakMb, peak);
            memory = std::max(memory, bareCurlMemoryDownloadRate(base + "big"));
        }
    }

    if (only != "download") {
        std::printf(
            "requests  HTTPClient (JSON, 4 in flight)    %9.0f req/s  (best of %d rounds)\n",
            client, kRounds);
        std::printf("requests  bare curl multi loop (4 handles)  %9.0f req/s\n", bare);
        std::printf(
            "ratio     requests client/curl              %9.2f  (goal >= 0.80; median of"
            " %d paired rounds, best/best %.2f)\n",
            ratio, kRounds, client / bare);
        std::printf("delivery  main-thread delay per callback    %9.1f us median  (goal < 1000)\n",
                    medianDelayUs);
        std::printf("cpu       per request, client rounds  %s\n",
                    describeCpu(clientCpu, kRounds * kRequests).c_str());
        std::printf("cpu       per request, bare rounds    %s\n",
                    describeCpu(bareCpu, kRounds * kRequests).c_str());
    }
    if (only != "requests") {
        std::printf("download  raw operation to /dev/null, 200 MB %7.0f MB/s  (best of 3 rounds)\n",
                    discarded);
        std::printf("download  curl -o /dev/null, 200 MB         %9.0f MB/s\n", tool);
        std::printf("ratio     download operation/curl           %9.2f  (goal >= 0.80)\n",
                    discarded / tool);
        std::printf("memory    peak growth, body to /dev/null    %9ld MB\n", discardPeakMb);
        std::printf("download  raw operation into memory, 200 MB %7.0f MB/s\n", kept);
        std::printf("download  bare libcurl into memory, 200 MB  %9.0f MB/s\n", memory);
        std::printf("ratio     download memory: operation/libcurl %8.2f\n", kept / memory);
        std::printf("memory    peak growth, body in memory       %9ld MB\n", peakMb);
    }

    server.stop();
    serving.join();
    return 0;
}
