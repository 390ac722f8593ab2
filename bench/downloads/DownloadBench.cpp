// A 50 MB download through the offline store (HTTP operation, temporary file,
// check, sync, rename, offline.json) against `curl -o FILE` of the same
// address, in alternating rounds, from plastinka-service serving a music
// folder on loopback. Also: how much the process's resident memory grows
// during our download, and the longest the main thread went without running
// a 1 ms timer meanwhile.
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Services.h"
#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "library/OfflineStore.h"
#include "library/TrackRecord.h"
#include "platform/Files.h"
#include "platform/QtMainQueue.h"
#include "support/Measure.h"

namespace fs = std::filesystem;
using namespace plastinka;

namespace {

using bench::median;

// Upper bound for the MP3's size; since writeMp3 writes only whole 417-byte frames, the file comes
// to 125728 frames, 52428576 bytes, 224 bytes under this bound.
constexpr std::size_t kBodyBytes = 50u * 1024 * 1024;
// Each round times one curl download and one store download; the printed figures are medians over
// these rounds.
constexpr int kRounds = 5;

// Seconds on the steady clock; its epoch is arbitrary, so only differences between two calls mean
// anything.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Resident set size in kB from the VmRSS line; atol skips the spaces after the colon and stops at
// " kB", so "VmRSS:   123456 kB" gives 123456. Returns 0 if the file cannot be read or has no such
// line.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz, silent: a valid MP3 of
// about 50 MB that any tag reader and our completeness check accept.
void writeMp3(const fs::path& path) {
    std::string frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0xC4);  // mono
    std::ofstream out(path, std::ios::binary);
    // Stops before any frame that would pass kBodyBytes, so the file holds whole frames only.
    for (std::size_t written = 0; written + frame.size() <= kBodyBytes; written += frame.size()) {
        out.write(frame.data(), std::streamsize(frame.size()));
    }
}

// curl write callback: appends the size*count bytes to the std::string given as CURLOPT_WRITEDATA
// and returns that count, which tells curl all bytes were taken.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Blocking GET that returns the body; the result of curl_easy_perform is not checked, so a failed
// request yields whatever was collected, possibly an empty string.
std::string get(const std::string& url) {
    std::string body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return body;
}

// Runs plastinka-service as a child process for as long as the object lives; the constructor
// returns only once the child has printed its address, and the destructor ends and reaps it.
struct Service {
    pid_t pid = -1;
    std::string baseUrl;

    Service(const fs::path& data, const fs::path& music) {
        // The child's standard output is sent into this pipe so the parent can read the address
        // line.
        int out[2];
        if (::pipe(out) != 0) std::abort();
        pid = ::fork();
        // In the child: stdout becomes the pipe's write end, then the service binary replaces the
        // process; _exit(127) runs only if execl fails.
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::execl(PLASTINKA_SERVICE_BINARY, PLASTINKA_SERVICE_BINARY, "--data", data.c_str(),
                    "--library", music.c_str(), "--owner", "bench", "--admin", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // The read end is wrapped in a FILE so the announcement can be read line by line with
        // fgets.
        FILE* lines = ::fdopen(out[0], "r");
        char line[512];
        while (std::fgets(line, sizeof line, lines)) {
            std::string text(line);
            if (text.rfind("listening on ", 0) == 0) {
                // The address follows the 13-character prefix and ends before the trailing CR/LF:
                // in "listening on x\n" the last character that is not a line break is at index
                // 13, giving length 13 - 12 = 1, so "x".
                baseUrl = text.substr(13, text.find_last_not_of("\r\n") - 12);
                break;
            }
        }
        // An empty address means the pipe reached end of file first, as when the child exits or
        // exec fails.
        if (baseUrl.empty()) {
            std::fprintf(stderr, "the service did not start\n");
            std::exit(1);
        }
    }
    // SIGTERM then waitpid, so the service has exited and been reaped before main removes the
    // folders it serves.
    ~Service() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// The served recording's record, from audio.get of the folder's owner.
std::optional<json::Value> findRecord(const std::string& base) {
    // Tries user ids 1 to 5, since the folder owner's id is not given; for each it gets a token
    // from the admin endpoint, then returns the first record of the first non-empty audio.get
    // list. Ids whose token answer fails to parse or lacks access_token are skipped.
    for (int uid = 1; uid <= 5; ++uid) {
        auto tokenAnswer =
            json::deserialize(get(base + "/_admin/token?user_id=" + std::to_string(uid)));
        if (!tokenAnswer || !tokenAnswer->find("access_token")) continue;
        const std::string token(tokenAnswer->find("access_token")->asString());
        auto answer = json::deserialize(
            get(base + "/method/audio.get?uid=" + std::to_string(uid) + "&access_token=" + token));
        const json::Value* list = answer ? answer->find("response") : nullptr;
        if (list && list->isList() && list->size() > 0) return list->asList()[0];
    }
    return std::nullopt;
}

// Runs the curl tool through the shell with both arguments single-quoted; the time includes
// starting the process and is returned even when curl fails.
double curlDownload(const std::string& url, const fs::path& file) {
    const std::string command = "curl -s -o '" + file.string() + "' '" + url + "'";
    const double start = now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    return now() - start;
}

// One store download's result: wall seconds, the longest gap between timer ticks in ms, peak
// resident growth in whole MB, and whether the finished download was kept.
struct Ours {
    double seconds = 0;
    double longestStallMs = 0;
    long growthMb = 0;
    bool ok = false;
};

// Each call builds a fresh OfflineStore, then runs a nested event loop that ends only when a
// Finished change arrives. A 1 ms timer on the same thread records the largest gap between its
// ticks and samples resident memory, so the peak is only as fine as the ticks that actually ran.
Ours storeDownload(Shared& shared, const Services& services, const json::Value& record) {
    Ours result;
    OfflineStore store(shared, services);
    QEventLoop loop;
    store.setDownloadsChangedObserver([&](const OfflineStore::DownloadChange& change) {
        // Changes other than Finished are ignored; the Finished one carries whether the file was
        // kept.
        if (change.kind != OfflineStore::DownloadChange::Kind::Finished) return;
        result.ok = change.kept;
        loop.quit();
    });
    const long before = residentKb();
    long peak = before;
    double last = now();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double t = now();
        result.longestStallMs = std::max(result.longestStallMs, (t - last) * 1000.0);
        last = t;
        peak = std::max(peak, residentKb());
    });
    const double start = now();
    tick.start();
    // Taken again just before the download starts, so the first measured gap does not include the
    // timer's start.
    last = now();
    store.startTrackDownload(record);
    loop.exec();
    // Measured from before the timer starts to the loop's return, which happens on the Finished
    // notification.
    result.seconds = now() - start;
    tick.stop();
    // Integer division truncates: a growth of 61439 kB reports 59 MB.
    result.growthMb = (peak - before) / 1024;
    return result;
}

// The longest gap between 1 ms ticks over `seconds` with nothing else to do:
// what the machine's load alone does to the main thread.
double idleStallMs(double seconds) {
    // Same tick measurement with nothing else queued; the single-shot quits after the given span,
    // e.g. 0.4 s gives 400 ms.
    QEventLoop loop;
    double last = now(), longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double t = now();
        longest = std::max(longest, (t - last) * 1000.0);
        last = t;
    });
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    tick.start();
    last = now();
    loop.exec();
    return longest;
}

}  // namespace

// Sets up a temporary music folder with one MP3 and a service user, starts the service, then
// alternates curl and store downloads of the same address and prints medians against the goals.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The process id in the name keeps simultaneous runs from sharing a folder.
    const fs::path root =
        fs::temp_directory_path() / ("bench-downloads-" + std::to_string(getpid()));
    const fs::path music = root / "music", data = root / "data", docs = root / "docs";
    fs::create_directories(music);
    fs::create_directories(data);
    fs::create_directories(docs);
    writeMp3(music / "Bench - Fifty Megabytes.mp3");
    {
        // The user is added through the service binary before it starts; its name matches the
        // --owner passed by Service.
        std::ofstream(root / "password") << "bench password\n";
        const std::string addUser = std::string(PLASTINKA_SERVICE_BINARY) + " --data '" +
                                    data.string() + "' --add-user bench --password-file '" +
                                    (root / "password").string() + "' >/dev/null 2>&1";
        if (std::system(addUser.c_str()) != 0) std::fprintf(stderr, "--add-user failed\n");
    }
    // Set to 1 on any failure; the bench still prints its figures.
    int status = 0;
    {
        // Scoped in this block so the service is stopped before remove_all deletes its data.
        Service service(data, music);
        auto record = findRecord(service.baseUrl);
        // A record without a url cannot be downloaded, so the run ends with status 1.
        if (!record || !TrackRecord(*record).url()) {
            std::fprintf(stderr, "the service lists no recording\n");
            status = 1;
        } else {
            const std::string url = *TrackRecord(*record).url();
            // The record's aid names the stored file, docs/<aid>.mp3.
            const std::string aid = *TrackRecord(*record).aidText();
            QtMainQueue queue;
            Shared shared;
            // Shared points the store into docs, where main later checks and removes its files.
            shared.documentsDirectory = docs;
            shared.offline_json_path = (docs / "offline.json").string();
            Services services;
            services.mainQueue = &queue;

            curlDownload(url, root / "warm.mp3");  // the served file in the page cache
            std::vector<double> curlTimes, ourTimes, stalls, idleStalls;
            long growth = 0;
            for (int round = 0; round < kRounds; ++round) {
                curlTimes.push_back(curlDownload(url, root / "curl.mp3"));
                // Removing last round's file and offline.json makes each round download from
                // scratch rather than find the track already stored.
                fs::remove(docs / (aid + ".mp3"));
                fs::remove(docs / "offline.json");
                Ours ours = storeDownload(shared, services, *record);
                // The store's file must match curl's file of the same round in size.
                if (!ours.ok ||
                    fs::file_size(docs / (aid + ".mp3")) != fs::file_size(root / "curl.mp3")) {
                    std::fprintf(stderr, "our download failed or differs\n");
                    status = 1;
                }
                ourTimes.push_back(ours.seconds);
                stalls.push_back(ours.longestStallMs);
                // The idle baseline runs as long as this round's download, so both stall figures
                // cover the same span.
                idleStalls.push_back(idleStallMs(ours.seconds));
                growth = std::max(growth, ours.growthMb);
            }
            // 52428576 bytes / 1048576 is about 50.0 MB.
            const double mb = double(fs::file_size(root / "curl.mp3")) / 1048576.0;
            const double curlTime = median(curlTimes), ourTime = median(ourTimes);
            std::printf("download  curl -o FILE, %.0f MB                 %8.0f ms  %6.0f MB/s\n",
                        mb, curlTime * 1000, mb / curlTime);
            std::printf("download  offline store to <aid>.mp3, %.0f MB  %8.0f ms  %6.0f MB/s\n", mb,
                        ourTime * 1000, mb / ourTime);
            // Speed ratio as curl time over ours: curl 100 ms and ours 125 ms give 0.80.
            std::printf("ratio     offline store / curl -o (speed)      %8.2f  (goal >= 0.80)\n",
                        curlTime / ourTime);
            // The allowed growth is the file's size plus 10 MB, about 60 MB here.
            std::printf(
                "memory    resident growth, largest of %d rounds %6ld MB  (goal <= %.0f MB)\n",
                kRounds, growth, mb + 10);
            std::printf(
                "stall     longest main-thread gap, median       %8.1f ms  (goal < 20 ms)\n",
                median(stalls));
            std::printf("stall     the same with no download (load alone) %6.1f ms\n",
                        median(idleStalls));
        }
    }
    // Runs after the service block has closed, so the service no longer has the folders open.
    fs::remove_all(root);
    return status;
}
