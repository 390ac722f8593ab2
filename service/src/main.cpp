// plastinka-service: a local stand-in for the online audio service. See
// service/README.md for what it serves.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Context.h"
#include "Options.h"
#include "Server.h"
#include "ServiceLog.h"

using namespace plastinka::service;

namespace {

// A password is the first line of a file (never an argument, which other
// users of the machine could read in the process list).
std::optional<std::string> readPassword(const Options& options) {
    std::ifstream in(options.passwordFile);
    std::string password;
    if (!in || !std::getline(in, password)) {
        std::fprintf(stderr, "plastinka-service: cannot read the password file %s\n",
                     options.passwordFile.c_str());
        return std::nullopt;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        std::fprintf(stderr, "plastinka-service: the password file's first line is empty\n");
        return std::nullopt;
    }
    return password;
}

// --add-user, --app-password and --add-api-key: one change to the data
// folder, then the program ends.
int setUp(const Options& options) {
    std::filesystem::create_directories(options.dataDir);
    Context ctx(options.dataDir);
    ctx.store.createSchema();
    ctx.subsonicCredentials.createSchema();
    if (!options.addUser.empty()) {
        const auto password = readPassword(options);
        if (!password) return 1;
        const int64_t userId = ctx.store.setPassword(options.addUser, *password);
        std::printf("account %s (user %lld) is ready\n", options.addUser.c_str(),
                    static_cast<long long>(userId));
        return 0;
    }
    const std::string& login =
        options.appPassword.empty() ? options.addApiKey : options.appPassword;
    const auto userId = ctx.store.userForLogin(login);
    if (!userId) {
        std::fprintf(stderr, "plastinka-service: no account %s (make it with --add-user)\n",
                     login.c_str());
        return 1;
    }
    if (!options.appPassword.empty()) {
        const auto password = readPassword(options);
        if (!password) return 1;
        ctx.subsonicCredentials.setAppPassword(*userId, *password);
        std::printf("app password of %s is set\n", login.c_str());
        return 0;
    }
    // Shown this once: only its hash is kept.
    std::printf("%s\n", ctx.subsonicCredentials.addApiKey(*userId).c_str());
    return 0;
}

// --library: the folder's recordings are read before the first request is
// answered, then looked at again every few minutes and on SIGHUP.
void openLibrary(Server& server, const Options& options) {
    Context& ctx = server.context();
    const auto owner = ctx.store.userForLogin(options.owner);
    if (!owner) {
        throw std::runtime_error("no account " + options.owner + " (make it with --add-user " +
                                 options.owner + " --password-file FILE)");
    }
    ctx.library = std::make_unique<MusicLibrary>(ctx.db, options.libraryDir, *owner);
    const ScanReport r = ctx.library->scan();
    logLine("info", "music folder " + ctx.library->root() + ": " + std::to_string(r.files) +
                        " files, " + std::to_string(r.added) + " added, " +
                        std::to_string(r.changed) + " changed, " + std::to_string(r.removed) +
                        " removed, " + std::to_string(r.skipped) + " skipped in " +
                        std::to_string(r.seconds) + " s");
    ctx.library->startPeriodicScans(options.rescanSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "plastinka-service: %s\n%s", error.c_str(), kUsage);
        return 2;
    }

    if (options->help) {
        std::printf("%s%s", kUsage, kOptionHelp);
        return 0;
    }

    if (!options->addUser.empty() || !options->appPassword.empty() || !options->addApiKey.empty()) {
        try {
            return setUp(*options);
        } catch (const std::exception& e) {
            logLine("error", e.what());
            return 1;
        }
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server, and
    // SIGHUP by the same thread to rescan the music folder; all other threads
    // (started later) inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        Server server(*options);
        if (!options->libraryDir.empty()) openLibrary(server, *options);
        const std::string url = server.bind();
        if (!server.caFile().empty()) std::printf("ca %s\n", server.caFile().c_str());
        std::printf("listening on %s\n", url.c_str());
        std::fflush(stdout);
        logLine("info", "listening on " + url + (options->admin ? " (admin on)" : ""));
        const bool loopbackOnly =
            options->host == "127.0.0.1" || options->host == "::1" || options->host == "localhost";
        if (!loopbackOnly && !server.caFile().empty()) {
            logLine("info",
                    "players on other computers trust this service through its CA file: copy " +
                        server.caFile() + " to each and start it with: plastinka --service " +
                        "https://THIS-COMPUTER:PORT --ca /path/to/ca.pem");
        }

        std::atomic<bool> signalled{false};
        std::thread waiter([&] {
            int signal = 0;
            while (sigwait(&stopSignals, &signal) == 0 && signal == SIGHUP) {
                if (server.context().library) server.context().library->rescanSoon();
            }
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
