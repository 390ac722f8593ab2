// The real player started as a user starts it, on a private X server:
//  - cold start to the first mapped window and to the first painted main
//    screen, with 10 000 downloaded records and with none (network off),
//    beside Strawberry's start to its first mapped window;
//  - resident memory 5 s after the start, beside Strawberry's;
//  - a tap on a row to the first audio buffer, from a downloaded file.
// Windows are noticed by the X server's MapNotify events, the painted frame
// by the player's "window painted" log line, the sound by inotify on the WAV
// the player writes. Every figure is the median of several runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Measure.h"
#include "support/ToneMp3.h"

extern char** environ;

namespace {

using bench::median;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Runs of each measure; PLASTINKA_BENCH_RUNS sets another number.
int kRuns = 5;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The downloaded list of `count` records; the first `withFiles` have files.
void makeHome(const fs::path& home, int count, int withFiles, const std::string& mp3) {
    fs::create_directories(home);
    std::string json = "[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1) json += ",";
        json += "{\"aid\":" + std::to_string(i) + ",\"owner_id\":1,\"artist\":\"Исполнитель " +
                std::to_string(i % 97) + "\",\"title\":\"Запись номер " + std::to_string(i) +
                "\",\"duration\":180,\"url\":\"https://127.0.0.1:9/audio/" + std::to_string(i) +
                ".mp3\"}";
        if (i <= withFiles) writeFile(home / (std::to_string(i) + ".mp3"), mp3);
    }
    writeFile(home / "offline.json", json + "]");
}

struct Child {
    pid_t pid = -1;
    int err = -1;  // its standard error, when read
};

// `readFd` 1 or 2: that output is read through Child::err; 0: neither.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int readFd) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (readFd != 0 && pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
    for (int fd : {1, 2}) {
        if (fd == readFd) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], fd);
        } else {
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
        }
    }
    Child child;
    if (posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        std::fprintf(stderr, "app bench: cannot start %s\n", args[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (readFd != 0) {
        close(pipeFds[1]);
        child.err = pipeFds[0];
    }
    return child;
}

void stop(Child& child) {
    if (child.pid <= 0) return;
    kill(child.pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
            child.pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    }
    if (child.err >= 0) close(child.err);
    child = {};
}

// The X server and the events of its root window.
struct Display {
    Child server;
    std::string name;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    void start() {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        server =
            spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp"},
                  {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")}, false);
        close(fds[1]);
        char buffer[16] = {};
        ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        if (n <= 0) {
            std::fprintf(stderr, "app bench: Xvfb did not start\n");
            std::exit(1);
        }
        name = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
        connection = xcb_connect(name.c_str(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection)) free(e);
    }
    // The next top-level window mapped, within `seconds`.
    std::optional<xcb_window_t> waitMap(double seconds) {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(connection)) {
                bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                std::optional<xcb_window_t> window;
                if (mapped && !map->override_redirect) window = map->window;
                free(e);
                if (window) return window;
            }
            pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&p, 1, 50);
        }
        return std::nullopt;
    }
    std::pair<int, int> origin(xcb_window_t window) {
        auto reply = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
        std::pair<int, int> at{0, 0};
        if (reply) at = {reply->dst_x, reply->dst_y};
        free(reply);
        return at;
    }
};

// Waits for a line of `fd` containing `text`, within `seconds`. What was
// read past that line is kept for the next call on the same descriptor.
// Every line read on the way is shown to `seen`, when given.
bool waitLine(int fd, const std::string& text, double seconds, std::string* line = nullptr,
              const std::function<void(const std::string&)>& seen = {}) {
    static std::map<int, std::string> pendingByFd;
    std::string& buffer = pendingByFd[fd];
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::size_t end;
        while ((end = buffer.find('\n')) != std::string::npos) {
            std::string one = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (seen) seen(one);
            if (one.find(text) != std::string::npos) {
                if (line) *line = one;
                return true;
            }
        }
        if (Clock::now() >= until) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, std::size_t(n));
    }
}

long rssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

// The start-up time line a program traces with PLASTINKA_STARTUP_TRACE:
// each stage's seconds from the spawn, read from its lines
// "startup: <stage> <ms since main> at <CLOCK_MONOTONIC ms>" (the clock
// steady_clock reads here).
using Stages = std::map<std::string, double>;

void noteStage(const std::string& line, Clock::time_point began, Stages& stages) {
    const std::string prefix = "startup: ";
    const std::size_t at = line.rfind(" at ");
    if (line.rfind(prefix, 0) != 0 || at == std::string::npos) return;
    const std::size_t sinceMain = line.rfind(' ', at - 1);
    if (sinceMain == std::string::npos || sinceMain < prefix.size()) return;
    const double monotonicMs = std::atof(line.c_str() + at + 4);
    const double beganMs =
        std::chrono::duration<double, std::milli>(began.time_since_epoch()).count();
    stages[line.substr(prefix.size(), sinceMain - prefix.size())] = (monotonicMs - beganMs) / 1e3;
}

struct Bench {
    Display display;
    fs::path dir;
    std::string app;

    std::vector<std::string> baseEnv(const fs::path& user) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("HOME=", 0) == 0 ||
                v.rfind("XDG_", 0) == 0 || v.rfind("QT_", 0) == 0 || v.rfind("PLASTINKA_", 0) == 0)
                continue;
            env.push_back(v);
        }
        fs::create_directories(user / "run");
        fs::permissions(user / "run", fs::perms::owner_all);
        env.push_back("DISPLAY=" + display.name);
        env.push_back("HOME=" + user.string());
        env.push_back("XDG_CONFIG_HOME=" + (user / "config").string());
        env.push_back("XDG_DATA_HOME=" + (user / "data").string());
        env.push_back("XDG_CACHE_HOME=" + (user / "cache").string());
        env.push_back("XDG_RUNTIME_DIR=" + (user / "run").string());
        env.push_back("LANG=C.UTF-8");
        return env;
    }

    struct Start {
        double mapped = NAN;
        double painted = NAN;
        Child child;
        xcb_window_t window = 0;
        Stages stages;
    };

    Start startPlayer(const fs::path& home, const std::string& wav,
                      const std::vector<std::string>& extra = {}) {
        auto env = baseEnv(dir / "user");
        env.push_back("PLASTINKA_NETWORK_FILE=" + (dir / "network").string());
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("PLASTINKA_STARTUP_TRACE=1");
        display.drain();
        Start s;
        auto began = Clock::now();
        std::vector<std::string> argv = {app, "--home", home.string(), "--sink", "wav:" + wav};
        argv.insert(argv.end(), extra.begin(), extra.end());
        s.child = spawn(argv, env, 2);
        if (auto w = display.waitMap(30)) {
            s.mapped = since(began);
            s.window = *w;
        }
        auto note = [&](const std::string& line) { noteStage(line, began, s.stages); };
        if (waitLine(s.child.err, "window painted", 30, nullptr, note)) s.painted = since(began);
        return s;
    }

    Start startStrawberry(int run) {
        // A fresh configuration each time: its first start, as a newcomer's.
        fs::path user = dir / ("strawberry-" + std::to_string(run));
        fs::remove_all(user);
        auto env = baseEnv(user);
        display.drain();
        Start s;
        auto began = Clock::now();
        s.child = spawn({"strawberry"}, env, 0);
        if (auto w = display.waitMap(60)) {
            s.mapped = since(began);
            s.window = *w;
        }
        return s;
    }

    void tap(int x, int y) {
        std::string command = "DISPLAY=" + display.name + " xdotool mousemove --sync " +
                              std::to_string(x) + " " + std::to_string(y) + " click 1";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "app bench: tap failed\n");
    }
};

long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// Waits until the file at `path` grows past `size` (inotify on its folder).
std::optional<double> waitGrowth(int inotify, const std::string& path, long size,
                                 Clock::time_point from, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        if (fileSize(path) > std::max(size, 44L)) return since(from);
        pollfd p{inotify, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buffer[4096];
            while (read(inotify, buffer, sizeof buffer) > 0) {
            }
        }
    }
    return std::nullopt;
}

// Waits until the file has not grown for `quiet` seconds.
void waitQuiet(const std::string& path, double quiet, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    long last = fileSize(path);
    auto still = Clock::now();
    while (Clock::now() < until && since(still) < quiet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        long now = fileSize(path);
        if (now != last) {
            last = now;
            still = Clock::now();
        }
    }
}

// Taps rows 0, 1, ... of the player's list (pausing in between) and gives
// the times from its "loading" line to the first buffer, and from sending
// each tap. The tap is sent by xdotool, whose start and exit blur the moment
// of the click; the "loading" line marks the end of the player's 0.9 s wait
// exactly, so the time beyond the wait is measured from that line.
struct Taps {
    std::vector<double> sent, beyond;
};

Taps tapRows(Bench& bench, Bench::Start& player, const std::string& wav) {
    auto [ox, oy] = bench.display.origin(player.window);
    int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(inotify, fs::path(wav).parent_path().c_str(), IN_MODIFY | IN_CREATE);
    Taps taps;
    for (int i = 0; i < kRuns; ++i) {
        if (i > 0) {
            bench.tap(ox + 155 + i, oy + 429);  // pause what plays
            waitQuiet(wav, 0.4, 5);
        }
        long size = fileSize(wav);
        auto tapped = Clock::now();
        bench.tap(ox + 150, oy + 46 + 50 * i + 25);  // row i
        if (!waitLine(player.child.err, "player: loading", 10)) continue;
        auto loading = Clock::now();
        if (auto t = waitGrowth(inotify, wav, size, loading, 10)) {
            taps.beyond.push_back(*t);
            taps.sent.push_back(since(tapped));
            std::printf(
                "tap %d: loading %.1f ms after the tap was sent, first buffer %.1f ms "
                "later\n",
                i, std::chrono::duration<double>(loading - tapped).count() * 1e3, *t * 1e3);
        }
    }
    close(inotify);
    return taps;
}

// The local service with its demo account, and a returning user's token.
struct Service {
    Child child;
    std::string url, ca, token;
};

std::optional<Service> startService(Bench& bench, const std::string& servicePath) {
    fs::path data = bench.dir / "service";
    fs::create_directories(data);
    Service s;
    s.child = spawn(
        {servicePath, "--data", data.string(), "--port", "0", "--tls", "--admin", "--seed", "demo"},
        bench.baseEnv(bench.dir / "service-user"), 1);
    std::string line;
    while ((s.ca.empty() || s.url.empty()) && waitLine(s.child.err, "", 15, &line)) {
        if (line.rfind("ca ", 0) == 0) s.ca = line.substr(3);
        if (line.rfind("listening on ", 0) == 0) s.url = line.substr(13);
    }
    if (!s.url.empty()) {
        std::string command =
            "curl -sf --cacert '" + s.ca + "' '" + s.url + "/_admin/token?user_id=1'";
        std::string answer;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
                answer.append(buffer, n);
            pclose(pipe);
        }
        // {"access_token": "…", …}: the text between the next two quotes.
        std::size_t key = answer.find("\"access_token\"");
        std::size_t from = key == std::string::npos ? key : answer.find('"', key + 14);
        std::size_t to = from == std::string::npos ? from : answer.find('"', from + 1);
        if (to != std::string::npos) s.token = answer.substr(from + 1, to - from - 1);
    }
    if (s.token.empty()) {
        std::fprintf(stderr, "app bench: no token from the local service\n");
        stop(s.child);
        return std::nullopt;
    }
    return s;
}

void writeSignedIn(const fs::path& home, const std::string& token) {
    fs::create_directories(home);
    writeFile(home / "offline.json", "[]");
    writeFile(home / "settings.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>access_token</key><string>" +
                  token +
                  "</string>"
                  "<key>user_id</key><string>1</string></dict></plist>\n");
}

// The same from the local service's HTTPS streams: the service with its demo
// account, a returning user's token, the network on.
std::optional<Taps> streamTaps(Bench& bench, const std::string& servicePath) {
    auto started = startService(bench, servicePath);
    if (!started) return std::nullopt;
    Child service = started->child;
    const std::string url = started->url, ca = started->ca;
    writeSignedIn(bench.dir / "stream", started->token);
    fs::path home = bench.dir / "stream";
    writeFile(bench.dir / "network", "online");
    const std::string wav = (bench.dir / "stream-out" / "tap.wav").string();
    fs::create_directories(fs::path(wav).parent_path());
    auto player = bench.startPlayer(home, wav, {"--service", url, "--ca", ca});
    // The account's list comes with the answers to two requests.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Taps taps = tapRows(bench, player, wav);
    stop(player.child);
    stop(service);
    writeFile(bench.dir / "network", "offline");
    return taps;
}

// Resident memory of a process and every process below it (the sign-in
// page's program and Chromium's helpers under it).
long treeRssKiB(pid_t pid) {
    long total = rssKiB(pid);
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == pid) {
            total += treeRssKiB(std::stoi(name));
        }
    }
    return total;
}

// One program of the side-by-side table: window mapped (median), resident
// memory 5 s after its last start, of itself and of its whole tree.
struct Row {
    explicit Row(std::string n) : name(std::move(n)) {}
    std::string name;
    std::vector<double> mapped;
    std::vector<double> pageMapped;                     // the newcomer's sign-in page window
    std::map<std::string, std::vector<double>> stages;  // its start-up time line
    long rss = -1, treeRss = -1;
};

// A bare Qt window, a returning user and a newcomer (whose start brings the
// sign-in page), each started kRuns times in turn against the local service.
std::vector<Row> sideBySide(Bench& bench, const std::string& bare, const std::string& servicePath) {
    std::vector<Row> rows = {Row("bare Qt window"), Row("plastinka, returning user"),
                             Row("plastinka, newcomer (page)")};
    auto service = startService(bench, servicePath);
    if (!service) return {};
    writeSignedIn(bench.dir / "returning", service->token);
    fs::create_directories(bench.dir / "newcomer");
    writeFile(bench.dir / "network", "online");
    const std::vector<std::string> at = {"--service", service->url, "--ca", service->ca};
    for (int run = -1; run < kRuns; ++run) {
        const bool last = run == kRuns - 1;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Bench::Start s;
            if (i == 0) {
                auto env = bench.baseEnv(bench.dir / "user");
                env.push_back("QT_QPA_PLATFORM=xcb");
                env.push_back("PLASTINKA_STARTUP_TRACE=1");
                bench.display.drain();
                auto began = Clock::now();
                s.child = spawn({bare}, env, 2);
                if (bench.display.waitMap(30)) s.mapped = since(began);
                waitLine(s.child.err, "startup: first paint", 10, nullptr,
                         [&](const std::string& line) { noteStage(line, began, s.stages); });
            } else {
                // A newcomer each time: no profile, no cookies from before.
                fs::remove_all(bench.dir / "user" / "cache");
                fs::remove_all(bench.dir / "newcomer" / "settings.plist");
                auto began = Clock::now();
                s = bench.startPlayer(bench.dir / (i == 1 ? "returning" : "newcomer"),
                                      (bench.dir / "side.wav").string(), at);
                if (i == 2 && bench.display.waitMap(30)) {
                    if (run >= 0) rows[i].pageMapped.push_back(since(began));
                }
            }
            if (last) {
                std::this_thread::sleep_for(std::chrono::seconds(5));
                rows[i].rss = rssKiB(s.child.pid);
                rows[i].treeRss = treeRssKiB(s.child.pid);
            }
            stop(s.child);
            // The page's programs see their input close and leave.
            std::this_thread::sleep_for(std::chrono::milliseconds(i == 2 ? 1500 : 200));
            if (run >= 0) {
                rows[i].mapped.push_back(s.mapped);
                for (const auto& [stage, at] : s.stages) rows[i].stages[stage].push_back(at);
            }
        }
    }
    writeFile(bench.dir / "network", "offline");
    stop(service->child);
    return rows;
}

void printSideBySide(std::vector<Row> rows) {
    if (rows.empty()) return;
    const double bareMap = median(rows[0].mapped);
    const long bareRss = rows[0].rss;
    std::printf("\nside by side (window mapped: median of %d; resident: 5 s after start)\n", kRuns);
    std::printf("%-30s %10s %12s %14s %10s %10s\n", "program", "mapped ms", "resident MB",
                "with children", "x bare map", "x bare mem");
    for (const Row& row : rows) {
        if (row.mapped.empty()) continue;
        const double m = median(row.mapped);
        std::printf("%-30s %10.1f %12.1f %14.1f %10.2f %10.2f\n", row.name.c_str(), m * 1e3,
                    row.rss / 1024.0, row.treeRss / 1024.0, m / bareMap,
                    bareRss > 0 ? double(row.rss) / double(bareRss) : NAN);
        if (!row.pageMapped.empty()) {
            std::printf("%-30s %10.1f\n", "  its sign-in page mapped",
                        median(row.pageMapped) * 1e3);
        }
    }
    if (rows.size() > 3 && !rows[3].mapped.empty()) {
        const double peerMap = median(rows[3].mapped);
        std::printf("ratio returning user / strawberry: mapped %.2f, resident %.2f\n",
                    median(rows[1].mapped) / peerMap,
                    rows[3].rss > 0 ? double(rows[1].rss) / double(rows[3].rss) : NAN);
    }
    std::printf("goals: returning user <= 2x the bare window in mapped time and resident memory\n");
    // The time lines, stage by stage in the order they came.
    for (std::size_t i = 0; i < 2 && i < rows.size(); ++i) {
        std::vector<std::pair<double, std::string>> line;
        for (const auto& [stage, at] : rows[i].stages) line.push_back({median(at), stage});
        std::sort(line.begin(), line.end());
        std::printf("\nstart-up time line, %s (ms from the spawn, medians)\n",
                    rows[i].name.c_str());
        for (const auto& [at, stage] : line)
            std::printf("  %-28s %8.1f\n", stage.c_str(), at * 1e3);
        std::printf("  %-28s %8.1f\n", "(window mapped)", median(rows[i].mapped) * 1e3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_start_bench PLASTINKA [PLASTINKA-SERVICE]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    if (const char* runs = std::getenv("PLASTINKA_BENCH_RUNS"))
        kRuns = std::max(1, std::atoi(runs));
    Bench bench;
    bench.app = argv[1];
    char pattern[] = "/tmp/plastinka-app-bench-XXXXXX";
    bench.dir = mkdtemp(pattern);
    writeFile(bench.dir / "network", "offline");
    const std::string mp3 = bench::toneMp3(4.0, 330.0, 8000);
    makeHome(bench.dir / "empty", 0, 0, mp3);
    writeFile(bench.dir / "empty" / "offline.json", "[]");
    makeHome(bench.dir / "full", 10000, kRuns + 1, mp3);
    bench.display.start();
    std::printf("display %s, %d runs each, medians\n", bench.display.name.c_str(), kRuns);
    const std::string bare = (fs::path(argv[0]).parent_path() / "bare_qt_window").string();
    // PLASTINKA_BENCH_SIDE_ONLY: the side-by-side table alone (bare window,
    // returning user, newcomer) with the time lines, for a quick look.
    if (std::getenv("PLASTINKA_BENCH_SIDE_ONLY") && argc > 2) {
        printSideBySide(sideBySide(bench, bare, argv[2]));
        stop(bench.display.server);
        fs::remove_all(bench.dir);
        return 0;
    }

    // Start-up, alternating the two lists (one unmeasured start first).
    std::vector<double> emptyMap, emptyPaint, fullMap, fullPaint;
    for (int run = -1; run < kRuns; ++run) {
        for (bool full : {false, true}) {
            auto s = bench.startPlayer(bench.dir / (full ? "full" : "empty"),
                                       (bench.dir / "start.wav").string());
            stop(s.child);
            if (run < 0) continue;
            (full ? fullMap : emptyMap).push_back(s.mapped);
            (full ? fullPaint : emptyPaint).push_back(s.painted);
        }
    }

    // Resident memory 5 s after the start, and a tap to the first buffer.
    const std::string wav = (bench.dir / "tap.wav").string();
    auto player = bench.startPlayer(bench.dir / "full", wav);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long playerRss = rssKiB(player.child.pid);
    auto fileTaps = tapRows(bench, player, wav);
    stop(player.child);

    std::optional<Taps> stream;
    if (argc > 2) stream = streamTaps(bench, argv[2]);
    std::vector<Row> side;
    if (argc > 2) side = sideBySide(bench, bare, argv[2]);

    // Strawberry, the desktop's own music player, from its first start.
    std::vector<double> peerMap;
    long peerRss = -1;
    const bool havePeer = std::system("command -v strawberry >/dev/null 2>&1") == 0;
    if (!havePeer) std::fprintf(stderr, "app bench: strawberry is not installed; left out\n");
    for (int run = -1; havePeer && run < kRuns; ++run) {
        auto s = bench.startStrawberry(run + 1);
        if (run == kRuns - 1 && !std::isnan(s.mapped)) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            peerRss = rssKiB(s.child.pid);
        }
        stop(s.child);
        if (run >= 0) peerMap.push_back(s.mapped);
    }
    if (!side.empty() && !peerMap.empty() && !std::isnan(median(peerMap))) {
        Row peer("strawberry (first start)");
        peer.mapped = peerMap;
        peer.rss = peer.treeRss = peerRss;
        side.push_back(peer);
    }
    stop(bench.display.server);
    fs::remove_all(bench.dir);

    const double em = median(emptyMap), ep = median(emptyPaint);
    const double fm = median(fullMap), fp = median(fullPaint);
    const double sm = median(peerMap);
    const double tap = median(fileTaps.beyond);
    std::printf("plastinka, empty list:        window mapped %7.1f ms, painted %7.1f ms\n",
                em * 1e3, ep * 1e3);
    std::printf("plastinka, 10 000 downloaded: window mapped %7.1f ms, painted %7.1f ms\n",
                fm * 1e3, fp * 1e3);
    std::printf("strawberry (first start):     window mapped %7.1f ms\n", sm * 1e3);
    std::printf("resident 5 s after start: plastinka %ld KiB, strawberry %ld KiB\n", playerRss,
                peerRss);
    std::printf(
        "tap to first buffer from a file: 0.9 s + %.1f ms (%zu taps; %.1f ms from "
        "starting xdotool)\n",
        tap * 1e3, fileTaps.beyond.size(), median(fileTaps.sent) * 1e3);
    std::printf("ratio start painted, 10 000 / empty        %5.2f (goal <= 1.3)\n", fp / ep);
    std::printf("ratio start, 10 000 painted / strawberry mapped %5.2f (goal <= 0.5)\n", fp / sm);
    std::printf("ratio start mapped, 10 000 / strawberry     %5.2f\n", fm / sm);
    std::printf("ratio resident, plastinka / strawberry      %5.2f (goal <= 0.5)\n",
                peerRss > 0 ? double(playerRss) / double(peerRss) : NAN);
    std::printf("ratio tap beyond 0.9 s / 50 ms budget       %5.2f (goal <= 1)\n", tap / 0.050);
    if (stream) {
        const double beyond = median(stream->beyond);
        std::printf("tap to first buffer from the local HTTPS stream: 0.9 s + %.1f ms (%zu taps)\n",
                    beyond * 1e3, stream->beyond.size());
        std::printf("ratio tap (stream) beyond 0.9 s / 150 ms budget %5.2f (goal <= 1)\n",
                    beyond / 0.150);
    }
    printSideBySide(side);
    return 0;
}
