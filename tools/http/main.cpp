// plastinka-http: one request through the player's HTTP client, or the
// network's reachability, printed line by line for diagnosis and tests.
//
//   plastinka-http [--raw] [--token T] [--progress] [--cancel-after MS] [--ca FILE] BASE [PATH]
//   plastinka-http reach [--watch] [HOST]
#include <QCoreApplication>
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
#include "net/NotificationCenter.h"
#include "net/Reachability.h"
#include "platform/QtMainQueue.h"

namespace {

using namespace plastinka;

constexpr int kExitUsage = 64;

std::mutex outputMutex;

void printLine(const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs(
        "usage: plastinka-http [--raw] [--token T] [--progress] [--cancel-after MS] [--ca FILE] "
        "BASE [PATH]\n"
        "       plastinka-http reach [--watch] [HOST]\n",
        stderr);
    return kExitUsage;
}

struct RequestOptions {
    bool raw = false;
    bool progress = false;
    std::optional<std::string> token;
    std::optional<long> cancelAfterMs;
    std::string caFile;
    std::string base;
    std::string path;
};

int runRequest(QCoreApplication& app, const RequestOptions& options) {
    QtMainQueue main;
    HTTPClientOptions clientOptions;
    clientOptions.caFile = options.caFile;
    HTTPClient client(main, options.base, clientOptions);
    if (!options.raw) client.registerHTTPOperationClass(JSONRequestOperation::kind());
    if (options.token) client.setAuthorizationHeaderWithToken(*options.token);

    bool called = false;
    auto success = [&](HTTPRequestOperation&, const ResponseValue& value) {
        called = true;
        if (options.raw) {
            printLine("success " + std::to_string(value.data ? value.data->size() : 0));
        } else {
            printLine("success json " +
                      (value.json ? json::toTypedText(*value.json) : std::string("none")));
        }
        app.exit(0);
    };
    auto failure = [&](HTTPRequestOperation&, const ErrorRecord& error) {
        called = true;
        printLine("failure " + std::to_string(error.code) + " " + error.domain + ": " +
                  error.description);
        app.exit(1);
    };
    auto operation = client.HTTPRequestOperationWithRequest(
        client.requestWithMethod("GET", options.path), success, failure);
    if (options.progress) {
        operation->setDownloadProgressBlock(
            [](std::uint64_t chunk, std::int64_t total, std::int64_t expected) {
                printLine("progress " + std::to_string(chunk) + " " + std::to_string(total) + " " +
                          std::to_string(expected));
            });
    }
    client.enqueueHTTPRequestOperation(operation);

    if (options.cancelAfterMs) {
        main.after(static_cast<double>(*options.cancelAfterMs) / 1000.0, [&] {
            if (called) return;
            client.operationQueue().cancelAllOperations();
            operation->cancel();
            // A callback that still came would have been a fault: wait a
            // second for one before reporting the cancellation.
            main.after(1.0, [&] {
                if (called) return;
                printLine("cancelled");
                app.exit(2);
            });
        });
    }
    return app.exec();
}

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
    int status = monitor->currentReachabilityStatus();
    printLine(std::to_string(status));
    if (!watch) return 0;
    center.addObserver(kReachabilityChangedNotification, [&](const Notification&) {
        int now = monitor->currentReachabilityStatus();
        if (now == status) return;
        status = now;
        printLine(std::to_string(status));
    });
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
    if (!args.empty() && args[0] == "reach") return runReach(app, {args.begin() + 1, args.end()});

    RequestOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        } else if (arg == "--cancel-after") {
            auto ms = value();
            if (!ms) return usage();
            char* end = nullptr;
            long parsed = std::strtol(ms->c_str(), &end, 10);
            if (end == ms->c_str() || *end || parsed < 0) return usage();
            options.cancelAfterMs = parsed;
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2) return usage();
    options.base = positional[0];
    if (positional.size() == 2) options.path = positional[1];
    return runRequest(app, options);
}
