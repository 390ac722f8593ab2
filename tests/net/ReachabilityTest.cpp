// The reachability monitor: its flag rules, the network file that switches
// the network for tests and demos, real route lookups, and a namespace
// without any network (when this machine lets us make one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "net/NotificationCenter.h"
#include "net/Reachability.h"
#include "platform/ManualMainQueue.h"
#include "platform/transport/ReachabilityFlags.h"
#include "platform/transport/ReachabilityTarget.h"

namespace plastinka {
namespace {

// The network file must be named before the first monitor of the process
// starts watching, so it is set before any test runs.
const std::string networkFile = [] {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("plastinka-network-" + std::to_string(::getpid())))
                           .string();
    std::ofstream(path) << "online\n";
    ::setenv("PLASTINKA_NETWORK_FILE", path.c_str(), 1);
    std::atexit([] {
        if (const char* file = std::getenv("PLASTINKA_NETWORK_FILE")) std::remove(file);
    });
    return path;
}();

void writeNetworkFile(const std::string& content) {
    // Written aside and renamed in, as an editor or a script would.
    std::string temporary = networkFile + ".new";
    std::ofstream(temporary) << content << "\n";
    std::filesystem::rename(temporary, networkFile);
}

class ReachabilityTest : public ::testing::Test {
  protected:
    void SetUp() override { writeNetworkFile("online"); }
    ManualMainQueue main;
    NotificationCenter center;
};

TEST(ReachabilityFlagsTest, MapsFlagsToStatus) {
    constexpr std::uint32_t R = kReachabilityFlagReachable, C = kReachabilityFlagConnectionRequired,
                            T = kReachabilityFlagConnectionOnTraffic,
                            I = kReachabilityFlagInterventionRequired,
                            D = kReachabilityFlagConnectionOnDemand,
                            W = kReachabilityFlagIsCellular, X = kReachabilityFlagIsDirect;
    struct Case {
        std::optional<std::uint32_t> flags;
        NetworkStatus internet;
        NetworkStatus wifi;
    };
    const Case cases[] = {
        {std::nullopt, NotReachable, NotReachable},  // flags that cannot be read
        {0, NotReachable, NotReachable},
        {C | T | D | W | X, NotReachable, NotReachable},  // nothing counts without "reachable"
        {R, ReachableViaWiFi, NotReachable},
        {R | X, ReachableViaWiFi, ReachableViaWiFi},
        {R | C, NotReachable, NotReachable},
        {R | C | T, ReachableViaWiFi, NotReachable},
        {R | C | D, ReachableViaWiFi, NotReachable},
        {R | C | D | I, NotReachable, NotReachable},
        {R | C | T | I, NotReachable, NotReachable},
        {R | W, ReachableViaWWAN, NotReachable},
        {R | C | W, ReachableViaWWAN, NotReachable},
        {R | C | D | I | W | X, ReachableViaWWAN, ReachableViaWiFi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags ? std::to_string(*c.flags) : "unreadable");
        EXPECT_EQ(Reachability::networkStatusForFlags(c.flags), c.internet);
        EXPECT_EQ(Reachability::localWiFiStatusForFlags(c.flags), c.wifi);
    }
}

TEST_F(ReachabilityTest, NetworkFileSwitchesTheNetworkAndNotifies) {
    auto internet = Reachability::reachabilityForInternetConnection(main, center);
    ASSERT_TRUE(internet);
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachableViaWiFi);
    EXPECT_FALSE(internet->connectionRequired());

    std::vector<NetworkStatus> seen;
    center.addObserver(kReachabilityChangedNotification, [&](const Notification& n) {
        EXPECT_EQ(n.object, internet.get());
        seen.push_back(static_cast<const Reachability*>(n.object)->currentReachabilityStatus());
    });
    ASSERT_TRUE(internet->startNotifier());

    writeNetworkFile("offline");
    ASSERT_TRUE(main.runUntil([&] { return seen.size() == 1; }, 10));
    EXPECT_EQ(seen[0], NotReachable);

    writeNetworkFile("online");
    ASSERT_TRUE(main.runUntil([&] { return seen.size() == 2; }, 10));
    EXPECT_EQ(seen[1], ReachableViaWiFi);

    // A host monitor follows the same file.
    auto host = Reachability::reachabilityWithHostName(main, center, "127.0.0.1");
    ASSERT_TRUE(host);
    writeNetworkFile("offline");
    EXPECT_EQ(host->currentReachabilityStatus(), NotReachable);
    ASSERT_TRUE(main.runUntil([&] { return seen.size() == 3; }, 10));
    internet->stopNotifier();
}

TEST_F(ReachabilityTest, RouteLookupWhenTheFileDoesNotDecide) {
    writeNetworkFile("follow-the-kernel");
    auto loopback = ReachabilityTarget::withHostName("127.0.0.1");
    ASSERT_TRUE(loopback);
    auto flags = loopback->flags();
    ASSERT_TRUE(flags);
    EXPECT_TRUE(*flags & kReachabilityFlagReachable);
    EXPECT_TRUE(*flags & kReachabilityFlagIsDirect);

    auto named = Reachability::reachabilityWithHostName(main, center, "localhost");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->currentReachabilityStatus(), ReachableViaWiFi);

    EXPECT_FALSE(Reachability::reachabilityWithHostName(main, center, ""));
    sockaddr unknown{};
    unknown.sa_family = AF_UNIX;
    EXPECT_FALSE(Reachability::reachabilityWithAddress(main, center, &unknown, sizeof unknown));
}

TEST_F(ReachabilityTest, AnUnknownHostNameIsNotReachableAndTheCallerNeverWaitsLong) {
    writeNetworkFile("follow-the-kernel");
    // The name is resolved on another thread: each call waits a moment at
    // most, and the answer (no such host) holds once the resolver has it.
    auto unknown = ReachabilityTarget::withHostName("no-such-host.invalid");
    ASSERT_TRUE(unknown);
    std::optional<std::uint32_t> flags;
    for (int i = 0; i < 50; ++i) {
        auto began = std::chrono::steady_clock::now();
        flags = unknown->flags();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
        if (flags == 0u) break;
    }
    EXPECT_EQ(flags, std::optional<std::uint32_t>(0u));
    // Asked again, the kept answer comes at once.
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(unknown->flags(), std::optional<std::uint32_t>(0u));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(50));
}

// Runs a command and gives its standard output, or nothing when it failed.
std::optional<std::string> output(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status)) return std::nullopt;
    return text;
}

TEST(ReachabilityNamespaceTest, NothingIsReachableWithoutANetwork) {
    // A fresh network namespace has no routes at all (its loopback is down).
    if (output("unshare -n true >/dev/null 2>&1 && echo ok") != "ok\n") {
        GTEST_SKIP() << "network namespaces cannot be made here";
    }
    const std::string tool =
        std::string("env -u PLASTINKA_NETWORK_FILE unshare -n ") + PLASTINKA_HTTP_TOOL;
    EXPECT_EQ(output(tool + " reach 2>/dev/null"), "0\n");
    EXPECT_EQ(output(tool + " reach 127.0.0.1 2>/dev/null"), "0\n");
    EXPECT_EQ(output(tool + " http://127.0.0.1:9/ 2>/dev/null"),
              "failure -1009 URLErrorDomain: The Internet connection appears to be offline.\n");
}

}  // namespace
}  // namespace plastinka
