// plastinka-http: one request through the player's HTTP client, or the
// network's reachability, printed line by line for diagnosis and tests.
//
//   plastinka-http [--raw] [--token T] [--progress] [--cancel-after MS] [--ca FILE]
//                  [--repeat N] [--download URL] [--quit-after MS] BASE [PATH]
//   plastinka-http reach [--watch] [HOST]
//
// --repeat sends the request N times at once; --download loads URL besides,
// as the player loads a track; --quit-after leaves the event loop after MS
// whatever is still loading, and exits with 0 (how a user closes the player).
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/TypedText.h"
#include "json/Value.h"
#include "net/HTTPClient.h"
#include "net/JSONRequestOperation.h"
#include "net/NetworkLifetime.h"
#include "net/NotificationCenter.h"
#include "net/Reachability.h"
#include "platform/QtMainQueue.h"

namespace {

using namespace plastinka;

// Usage errors exit with 64, apart from the 0, 1 and 2 that runRequest returns.
constexpr int kExitUsage = 64;

// Lets printLine calls that overlap write whole lines that do not interleave.
std::mutex outputMutex;

void printLine(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Each line is flushed at once, so a reader on a pipe sees it as it happens.
    std::fflush(stdout);
}

int usage() {
    std::fputs(
        "usage: plastinka-http [--raw] [--token T] [--progress] [--cancel-after MS] [--ca FILE]\n"
        "                      [--repeat N] [--download URL] [--quit-after MS] BASE [PATH]\n"
        "       plastinka-http reach [--watch] [HOST]\n",
        stderr);
    return kExitUsage;
}

struct RequestOptions {
    bool raw = false;
    bool progress = false;
    std::optional<std::string> token;
    std::optional<long> cancelAfterMs;
    std::optional<long> quitAfterMs;
    // main never leaves this below 1; --repeat 0 is raised to 1.
    long repeat = 1;
    std::string download;
    std::string caFile;
    std::string base;
    std::string path;
};

// Exits 0 on the first success, 1 on the first failure, and 2 when a cancellation brings no
// answer; with --quit-after it exits 0 from the timer. The queue is declared first so it is
// destroyed last, after the network lifetime and the client.
int runRequest(QCoreApplication& app, const RequestOptions& options) {
    QtMainQueue main;
    // Stops the transport before the main queue goes, whatever still loads.
    NetworkLifetime network;
    HTTPClientOptions clientOptions;
    clientOptions.caFile = options.caFile;
    HTTPClient client(main, options.base, clientOptions);
    // Unless --raw is given, answers are parsed as JSON and printed in typed form; raw answers
    // print only their byte count.
    if (!options.raw) client.registerHTTPOperationClass(JSONRequestOperation::kind());
    if (options.token) client.setAuthorizationHeaderWithToken(*options.token);

    // With --quit-after the loop ends on the timer only: every answer is
    // printed as it comes.
    const bool untilQuit = options.quitAfterMs.has_value();
    // Shared by every repeated request. The first answer of any of them sets it, and the cancel
    // timers check it.
    bool called = false;
    auto success = [&](HTTPRequestOperation&, const ResponseValue& value) {
        called = true;
        if (options.raw) {
            // Prints 0 when the answer carries no data.
            printLine("success " + std::to_string(value.data ? value.data->size() : 0));
        } else {
            printLine("success json " +
                      (value.json ? json::toTypedText(*value.json) : std::string("none")));
        }
        if (!untilQuit) app.exit(0);
    };
    auto failure = [&](HTTPRequestOperation&, const ErrorRecord& error) {
        called = true;
        printLine("failure " + std::to_string(error.code) + " " + error.domain + ": " +
                  error.description);
        if (!untilQuit) app.exit(1);
    };
    // Keeps every operation, the download included, so cancelling and the unfinished count at quit
    // can reach them.
    std::vector<std::shared_ptr<HTTPRequestOperation>> operations;
    for (long i = 0; i < options.repeat; ++i) {
        // All N copies of the same GET are queued at once. Without --quit-after, the first answer
        // ends the loop.
        auto operation = client.HTTPRequestOperationWithRequest(
            client.requestWithMethod("GET", options.path), success, failure);
        if (options.progress) {
            operation->setDownloadProgressBlock(
                [](std::uint64_t chunk, std::int64_t total, std::int64_t expected) {
                    printLine("progress " + std::to_string(chunk) + " " + std::to_string(total) +
                              " " + std::to_string(expected));
                });
        }
        operations.push_back(operation);
        client.enqueueHTTPRequestOperation(operation);
    }
    // The download's callbacks never set called and never exit, so the download alone does not end
    // the loop.
    if (!options.download.empty()) {
        // Started directly, off the client's queue, as the player's track
        // downloads are.
        HTTPClient downloadClient(main, options.download, clientOptions);
        auto download = downloadClient.HTTPRequestOperationWithRequest(
            downloadClient.requestWithMethod("GET", ""),
            [](HTTPRequestOperation&, const ResponseValue& value) {
                printLine("download " + std::to_string(value.data ? value.data->size() : 0));
            },
            [](HTTPRequestOperation&, const ErrorRecord& error) {
                printLine("download failure " + std::to_string(error.code));
            });
        download->start();
        operations.push_back(download);
    }

    if (options.cancelAfterMs) {
        // Milliseconds become seconds: 250 gives 0.25. If an answer came earlier, nothing is
        // cancelled.
        main.after(static_cast<double>(*options.cancelAfterMs) / 1000.0, [&] {
            if (called) return;
            client.operationQueue().cancelAllOperations();
            for (auto& operation : operations) operation->cancel();
            // A callback that still came would have been a fault: wait a
            // second for one before reporting the cancellation.
            main.after(1.0, [&] {
                if (called) return;
                printLine("cancelled");
                app.exit(2);
            });
        });
    }
    if (options.quitAfterMs) {
        // Counts the operations not yet finished, prints that number, and exits 0 whatever is
        // still loading.
        main.after(static_cast<double>(*options.quitAfterMs) / 1000.0, [&] {
            std::size_t loading = 0;
            for (auto& operation : operations) loading += operation->isFinished() ? 0 : 1;
            printLine("quit with " + std::to_string(loading) + " loading");
            app.exit(0);
        });
    }
    return app.exec();
}

// Takes --watch and at most one host that does not start with "--". A second host or an unknown
// option gives the usage message; with no host, the internet connection in general is watched.
int runReach(QCoreApplication& app, const std::vector<std::string>& args) {
    bool watch = false;
    std::string host;
    for (const auto& arg : args) {
        if (arg == "--watch") {
            watch = true;
        } else if (host.empty() && !arg.starts_with("--")) {
            host = arg;
        } else {
            return usage();
        }
    }
    QtMainQueue main;
    NotificationCenter center;
    auto monitor = host.empty() ? Reachability::reachabilityForInternetConnection(main, center)
                                : Reachability::reachabilityWithHostName(main, center, host);
    if (!monitor) {
        std::fprintf(stderr, "plastinka-http: cannot watch the reachability of \"%s\"\n",
                     host.c_str());
        return 1;
    }
    // The status is printed as a bare integer, once, and the command ends there unless --watch is
    // given.
    int status = monitor->currentReachabilityStatus();
    printLine(std::to_string(status));
    if (!watch) return 0;
    // Prints only real changes: a notification that leaves the status as it was prints nothing.
    center.addObserver(kReachabilityChangedNotification, [&](const Notification&) {
        int now = monitor->currentReachabilityStatus();
        if (now == status) return;
        status = now;
        printLine(std::to_string(status));
    });
    // The observer is registered before the notifier starts, so the first change is caught.
    if (!monitor->startNotifier()) {
        std::fputs("plastinka-http: changes of the network cannot be watched here\n", stderr);
        return 1;
    }
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    // "reach" as the first argument switches to the reachability command with the arguments that
    // follow it; anything else is a request.
    if (!args.empty() && args[0] == "reach") return runReach(app, {args.begin() + 1, args.end()});

    RequestOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and moves i past it; with none left, it
        // returns nullopt and the option fails with usage.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--progress") {
            options.progress = true;
        } else if (arg == "--token") {
            options.token = value();
            if (!options.token) return usage();
        } else if (arg == "--ca") {
            auto file = value();
            if (!file) return usage();
            options.caFile = *file;
        } else if (arg == "--cancel-after" || arg == "--quit-after" || arg == "--repeat") {
            auto number = value();
            if (!number) return usage();
            char* end = nullptr;
            long parsed = std::strtol(number->c_str(), &end, 10);
            // Rejects an empty value, trailing characters ("10ms" stops at 'm') and negative
            // numbers.
            if (end == number->c_str() || *end || parsed < 0) return usage();
            if (arg == "--cancel-after") options.cancelAfterMs = parsed;
            if (arg == "--quit-after") options.quitAfterMs = parsed;
            if (arg == "--repeat") options.repeat = std::max(1L, parsed);
        } else if (arg == "--download") {
            auto url = value();
            if (!url) return usage();
            options.download = *url;
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    // One or two positional arguments, BASE and PATH; without PATH, the request goes to an empty
    // path.
    if (positional.empty() || positional.size() > 2) return usage();
    options.base = positional[0];
    if (positional.size() == 2) options.path = positional[1];
    return runRequest(app, options);
}
