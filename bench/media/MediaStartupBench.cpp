// Time from the decision to play to the first buffer at the sound output,
// for a local MP3 file and for the same file streamed over loopback HTTP:
// plastinka-play (the player's own audio layer) beside gst-launch-1.0 playbin
// on the same file in the same run. Each run is a fresh process for both
// peers; the figures are medians.
//
//   plastinka: from just before the asset is made to the first buffer at
//              the sink's pad (printed by plastinka-play --latency).
//   gst-launch: from the creation of its playbin to the first buffer at
//              fakesink (GStreamer's own debug timestamps).
// The warm column is the second track of one plastinka-play process, as in
// the player, where GStreamer's plugins are already loaded.
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Measure.h"
#include "support/ToneMp3.h"

namespace {

using bench::median;

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// Every "first-buffer SECONDS" line of plastinka-play, in ms.
std::vector<double> ours(const std::string& tool, const std::string& address) {
    std::istringstream lines(
        run(tool + " --sink fake --latency '" + address + "' '" + address + "' 2>/dev/null"));
    std::vector<double> found;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("first-buffer ", 0) == 0) found.push_back(std::stod(line.substr(13)) * 1000);
    }
    return found;
}

double stamp(const std::string& line) {
    int h = 0, m = 0;
    double s = 0;
    std::sscanf(line.c_str(), "%d:%d:%lf", &h, &m, &s);
    return (h * 3600 + m * 60 + s) * 1000;
}

std::optional<double> gstLaunch(const std::string& uri) {
    std::istringstream lines(
        run("GST_DEBUG=GST_ELEMENT_FACTORY:4,basesink:5 GST_DEBUG_NO_COLOR=1 gst-launch-1.0 -q "
            "playbin uri='" +
            uri + "' audio-sink='fakesink sync=true' 2>&1 >/dev/null"));
    std::optional<double> start, first;
    std::string line;
    while (std::getline(lines, line)) {
        if (!start && line.find("creating element \"playbin\"") != std::string::npos) {
            start = stamp(line);
        }
        if (start && line.find("gst_base_sink_chain_unlocked:<fakesink") != std::string::npos) {
            first = stamp(line);
            break;
        }
    }
    if (!start || !first) return std::nullopt;
    return *first - *start;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    char pattern[] = "/tmp/plastinka-bench-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    std::string path = folder + "/tone.mp3";
    std::string mp3 = bench::toneMp3(0.5, 440.0, 10000);
    std::ofstream(path, std::ios::binary) << mp3;

    httplib::Server server;
    server.Get("/tone.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(mp3, "audio/mpeg");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string stream = "http://127.0.0.1:" + std::to_string(port) + "/tone.mp3";

    struct Case {
        const char* name;
        std::string address, uri;
        double goal;
        std::vector<double> cold, warm, peer;
    };
    std::vector<Case> cases{{"local file", path, "file://" + path, 50, {}, {}, {}},
                            {"loopback http", stream, stream, 150, {}, {}, {}}};
    for (int i = 0; i < runs; ++i) {
        for (auto& c : cases) {
            auto times = ours(PLASTINKA_PLAY_TOOL, c.address);
            if (!times.empty()) c.cold.push_back(times[0]);
            if (times.size() > 1) c.warm.push_back(times[1]);
            if (auto t = gstLaunch(c.uri)) c.peer.push_back(*t);
        }
    }
    server.stop();
    serving.join();
    std::remove(path.c_str());
    ::rmdir(folder.c_str());

    std::printf("Decision to play -> first buffer at the sink, median of %d runs (ms)\n", runs);
    std::printf("%-14s %10s %10s %12s %8s %6s %s\n", "case", "plastinka", "warm", "gst-launch",
                "ratio", "goal", "met");
    int failures = 0;
    for (const auto& c : cases) {
        double cold = median(c.cold), warm = median(c.warm), peer = median(c.peer);
        bool met = cold <= c.goal;
        failures += met ? 0 : 1;
        std::printf("%-14s %10.1f %10.1f %12.1f %8.2f %6.0f %s\n", c.name, cold, warm, peer,
                    cold / peer, c.goal, met ? "yes" : "NO");
    }
    std::printf("ratio = plastinka / gst-launch-1.0 playbin (cold process each run)\n");
    return failures ? 1 : 0;
}
