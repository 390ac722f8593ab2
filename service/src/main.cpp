// plastinka-service: a local stand-in for the online audio service. See
// service/README.md for what it serves.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "Options.h"
#include "Server.h"
#include "ServiceLog.h"

using namespace plastinka::service;

int main(int argc, char** argv) {
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "plastinka-service: %s\n%s", error.c_str(), kUsage);
        return 2;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server; all
    // other threads (started later) inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        Server server(*options);
        const std::string url = server.bind();
        if (!server.caFile().empty()) std::printf("ca %s\n", server.caFile().c_str());
        std::printf("listening on %s\n", url.c_str());
        std::fflush(stdout);
        logLine("info", "listening on " + url + (options->admin ? " (admin on)" : ""));

        std::atomic<bool> signalled{false};
        std::thread waiter([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            signalled = true;
            logLine("info", "stopping");
            server.stop();
        });
        server.run();
        // run() also returns when listening fails: wake the waiter either way.
        if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    } catch (const std::exception& e) {
        logLine("error", e.what());
        return 1;
    }
    return 0;
}
