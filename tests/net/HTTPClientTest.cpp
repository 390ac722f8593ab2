// The HTTP client against a real local server: address resolution, default
// headers, the choice of operation kind, the queue's limit, cancel-all, and
// reachability of a numeric host.
#include <gtest/gtest.h>

#include <condition_variable>

#include "OperationTestSupport.h"
#include "TestServer.h"
#include "net/HTTPClient.h"
#include "net/ImageRequestOperation.h"
#include "net/JSONRequestOperation.h"
#include "net/NotificationCenter.h"
#include "net/URLResolution.h"

namespace plastinka {
namespace {

using test::Outcome;
using test::TestServer;

// An empty path gives the base with its fragment dropped, a path with its own scheme replaces the
// base, and a base without a path gets a slash before the relative part.
TEST(URLResolutionTest, ResolvesPathsAgainstTheBase) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"https://api.vk.com/method/", "audio.get?uid=1",
         "https://api.vk.com/method/audio.get?uid=1"},
        {"https://api.vk.com/method/", "audio.get?uid=1&access_token=x%26y",
         "https://api.vk.com/method/audio.get?uid=1&access_token=x%26y"},
        {"https://cs1.example.org/u/photo.jpg?size=100#top", "",
         "https://cs1.example.org/u/photo.jpg?size=100"},
        {"http://127.0.0.1:8080/method/", "", "http://127.0.0.1:8080/method/"},
        {"https://h/a/b/c", "../d", "https://h/a/d"},
        {"https://h/a/b/c", "/root?q", "https://h/root?q"},
        {"https://h/a/b", "?x=1", "https://h/a/b?x=1"},
        {"https://h/a/", "https://other/z", "https://other/z"},
        {"https://h", "p", "https://h/p"},
        // The reference resolution examples of RFC 3986, section 5.4 (a
        // fragment is dropped, as the player never sends one).
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "./", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..", "http://a/"},
        {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", ".g", "http://a/b/c/.g"},
        {"http://a/b/c/d;p?q", "g..", "http://a/b/c/g.."},
        {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
        {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
        {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
        {"http://a/b/c/d;p?q", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        {"http://a/b/c/d;p?q", "http:g", "http:g"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveURL(c.base, c.path), c.expected) << c.base << " + " << c.path;
    }
}

// The language list keeps the given order and ends with en-us at weight 0.8; the agent puts the
// version, "unknown", system name and version, machine and the scale with six decimals, in that
// order.
TEST(DefaultHeadersTest, FormatsLanguageAndAgent) {
    EXPECT_EQ(acceptLanguageHeader({"ru-RU", "en-US"}), "ru-RU, en-US, en-us;q=0.8");
    ClientIdentity identity;
    identity.applicationVersion = "0.1.0";
    identity.systemName = "Linux";
    identity.systemVersion = "6.1.0-13-amd64";
    identity.machine = "x86_64";
    identity.screenScale = 2.0;
    EXPECT_EQ(userAgentHeader(identity),
              "plastinka/0.1.0 (unknown, Linux 6.1.0-13-amd64, x86_64, Scale/2.000000)");
}

// Four routes on a local server: audio.get echoes its uid in JSON, track.mp3 returns 5000 bytes,
// slow records the peak number in flight, and hold counts arrivals and blocks until released. The
// main queue runs only when the test pumps it with runUntil or runPending.
class HTTPClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = server.server();
        s.Get(R"(/method/audio\.get)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("{\"response\":[],\"uid\":\"" + req.get_param_value("uid") + "\"}",
                            "application/json");
        });
        s.Get("/track.mp3", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'A'), "audio/mpeg");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::unique_lock lock(mutex);
                ++inFlight;
                maxInFlight = std::max(maxInFlight, inFlight);
                // Wakes handlers already waiting so each rechecks whether four are in at once.
                changed.notify_all();
                // Hold the first requests until four are in at once (or a
                // while has passed), so that a queue running more would
                // show it.
                changed.wait_for(lock, std::chrono::seconds(3),
                                 [this] { return maxInFlight >= 4 || stop; });
                --inFlight;
            }
            res.set_content("[1]", "application/json");
        });
        s.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            ++held;
            // Blocks this server worker until release() is called, so held requests stay running.
            server.waitForRelease(30);
            res.set_content("[]", "application/json");
        });
        server.start();
    }
    // Sets stop and releases holds so blocked handlers return and the server can shut down.
    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        server.release();
    }

    ManualMainQueue main;
    TestServer server;
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;
    int maxInFlight = 0;
    bool stop = false;
    // Atomic because hold handlers bump it on server threads while the test reads it.
    std::atomic<int> held{0};
};

// The built request resolves its path against the base and carries a 10-second timeout; the sent
// one carries gzip once, the token header, a language list ending in the en-us fallback and an
// agent with a scale field.
TEST_F(HTTPClientTest, SendsDefaultAndTokenHeadersWithTenSecondTimeout) {
    HTTPClient client(main, server.url("/method/"));
    client.registerHTTPOperationClass(JSONRequestOperation::kind());
    client.setAuthorizationHeaderWithToken("abc123");
    auto request = client.requestWithMethod("GET", "audio.get?uid=1");
    EXPECT_EQ(request.url, server.url("/method/audio.get?uid=1"));
    EXPECT_EQ(request.timeoutInterval, 10.0);

    Outcome outcome;
    client.getPath("audio.get?uid=7", {}, outcome.success(), outcome.failure());
    // Callbacks arrive through the manual main queue, so it is pumped until the outcome is called,
    // up to 30 seconds.
    ASSERT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.json, R"({"response":[],"uid":"7"})");

    auto headers = server.receivedHeaders();
    ASSERT_EQ(headers.size(), 1u);
    const auto& received = headers[0];
    auto value = [&](const char* name) {
        auto it = received.find(name);
        return it == received.end() ? std::string("(missing)") : it->second;
    };
    EXPECT_EQ(value("Accept-Encoding"), "gzip");
    EXPECT_EQ(value("Authorization"), "Token token=\"abc123\"");
    EXPECT_TRUE(value("Accept-Language").ends_with("en-us;q=0.8")) << value("Accept-Language");
    EXPECT_TRUE(value("User-Agent").starts_with("plastinka/")) << value("User-Agent");
    EXPECT_NE(value("User-Agent").find(", Scale/"), std::string::npos);
    EXPECT_EQ(received.count("Accept-Encoding"), 1u);
}

TEST_F(HTTPClientTest, HeaderSetAfterBuildingDoesNotReachTheRequest) {
    HTTPClient client(main, server.url("/"));
    // Built before the defaults change, the request keeps them as they were: no X-Later and gzip
    // still present under the lowercase name, though the client's own Accept-Encoding default is
    // removed right after.
    auto request = client.requestWithMethod("GET", "");
    client.setDefaultHeader("X-Later", "1");
    client.setDefaultHeader("Accept-Encoding", std::nullopt);
    EXPECT_EQ(request.headers.count("X-Later"), 0u);
    EXPECT_EQ(request.headers.at("accept-encoding"), "gzip");
    EXPECT_FALSE(client.defaultValueForHeader("Accept-Encoding"));
}

TEST_F(HTTPClientTest, ChoosesTheOperationKind) {
    HTTPClient client(main, server.url("/track.mp3"));
    // The plain connection kind is refused and nothing is registered: the
    // request gets the HTTP kind, whose value is the raw body.
    EXPECT_FALSE(client.registerHTTPOperationClass(URLConnectionOperation::kind()));
    EXPECT_TRUE(client.registeredHTTPOperationClassNames().empty());
    auto request = client.requestWithMethod("GET", "");
    EXPECT_EQ(request.url, server.url("/track.mp3"));
    Outcome raw;
    auto operation = client.HTTPRequestOperationWithRequest(request, raw.success(), raw.failure());
    // Kinds are compared by the address of the object kind() returns.
    EXPECT_EQ(&operation->operationKind(), &HTTPRequestOperation::kind());
    client.enqueueHTTPRequestOperation(operation);
    ASSERT_TRUE(main.runUntil([&] { return raw.calls() > 0; }, 30));
    EXPECT_EQ(raw.data, std::string(5000, 'A'));

    // The earliest registration is asked first; registering again moves a
    // kind to the front of the list.
    EXPECT_TRUE(client.registerHTTPOperationClass(JSONRequestOperation::kind()));
    EXPECT_TRUE(client.registerHTTPOperationClass(ImageRequestOperation::kind()));
    EXPECT_EQ(client.registeredHTTPOperationClassNames(),
              (std::vector<std::string>{"ImageRequestOperation", "JSONRequestOperation"}));
    EXPECT_EQ(&client.HTTPRequestOperationWithRequest(request, nullptr, nullptr)->operationKind(),
              &JSONRequestOperation::kind());
    // The list becomes JSON then Image, so Image, now the earliest registration, is asked first
    // and takes the request.
    EXPECT_TRUE(client.registerHTTPOperationClass(JSONRequestOperation::kind()));
    EXPECT_EQ(&client.HTTPRequestOperationWithRequest(request, nullptr, nullptr)->operationKind(),
              &ImageRequestOperation::kind());
}

// Eight slow requests go in; each handler waits until four are in at once, so the peak seen by the
// server equals the queue's concurrency and must be exactly four.
TEST_F(HTTPClientTest, RunsAtMostFourAtOnce) {
    HTTPClient client(main, server.url("/"));
    client.registerHTTPOperationClass(JSONRequestOperation::kind());
    std::vector<Outcome> outcomes(8);
    for (auto& outcome : outcomes) client.getPath("slow", {}, outcome.success(), outcome.failure());
    // All eight count as queue operations right after getPath, before any pumping.
    EXPECT_EQ(client.operationQueue().operationCount(), 8u);
    ASSERT_TRUE(main.runUntil(
        [&] {
            return std::all_of(outcomes.begin(), outcomes.end(),
                               [](auto& o) { return o.calls() > 0; });
        },
        60));
    for (auto& outcome : outcomes) EXPECT_EQ(outcome.successes, 1);
    std::lock_guard lock(mutex);
    // maxInFlight is read under the mutex the handlers use.
    EXPECT_EQ(maxInFlight, 4);
}

// Six hold requests: four start and block in the handler while two wait in the queue; cancel-all
// must drop both groups without any of their callbacks.
TEST_F(HTTPClientTest, CancelAllSilencesQueuedAndRunningRequests) {
    HTTPClient client(main, server.url("/"));
    client.registerHTTPOperationClass(JSONRequestOperation::kind());
    std::vector<Outcome> cancelled(6);
    for (auto& outcome : cancelled)
        client.getPath("hold", {}, outcome.success(), outcome.failure());
    // Four arrivals mean the queue's four slots are full and two requests still wait.
    ASSERT_TRUE(test::waitWithoutPumping([&] { return held.load() == 4; }));
    client.operationQueue().cancelAllOperations();
    ASSERT_TRUE(
        test::waitWithoutPumping([&] { return client.operationQueue().operationCount() == 0; }));

    Outcome next;
    client.getPath("slow", {}, next.success(), next.failure());
    {
        std::lock_guard lock(mutex);
        stop = true;  // let the lone request through at once
    }
    changed.notify_all();
    ASSERT_TRUE(main.runUntil([&] { return next.calls() > 0; }, 30));
    // Drains anything still posted, so a late callback from a cancelled request would show in the
    // checks below.
    main.runPending();
    EXPECT_EQ(next.successes, 1);
    for (auto& outcome : cancelled) EXPECT_EQ(outcome.calls(), 0);
    EXPECT_EQ(held.load(), 4);  // the two still queued never went out
}

// The client is gone right after enqueueing, yet the request completes and its callback runs, with
// the base URL itself as target since the path is empty.
TEST_F(HTTPClientTest, ReleasedClientStillDeliversQueuedRequests) {
    Outcome outcome;
    {
        HTTPClient client(main, server.url("/method/audio.get?uid=5"));
        client.registerHTTPOperationClass(JSONRequestOperation::kind());
        client.getPath("", {}, outcome.success(), outcome.failure());
    }
    ASSERT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
    EXPECT_EQ(outcome.json, R"({"response":[],"uid":"5"})");
}

TEST_F(HTTPClientTest, ReportsReachabilityOfANumericHostOnce) {
    NotificationCenter center;
    std::vector<int> posted;
    center.addObserver(kNetworkingReachabilityDidChangeNotification, [&](const Notification& n) {
        posted.push_back(std::any_cast<int>(n.value));
    });
    HTTPClientOptions options;
    options.notifications = &center;
    HTTPClient client(main, server.url("/"), options);
    std::vector<int> seen;
    client.setReachabilityStatusChangeBlock([&](int status) { seen.push_back(status); });
    // The status is -1 until the first report arrives.
    EXPECT_EQ(client.networkReachabilityStatus(), -1);
    ASSERT_TRUE(main.runUntil([&] { return !seen.empty(); }, 10));
    // Loopback is always routed here (unless the network file says offline).
    int expected = getenv("PLASTINKA_NETWORK_FILE") ? seen[0] : 2;
    // One entry each in the block's list, the notification list and the status shows a single
    // report reaching all three.
    EXPECT_EQ(seen, std::vector<int>{expected});
    EXPECT_EQ(client.networkReachabilityStatus(), expected);
    EXPECT_EQ(posted, std::vector<int>{expected});
}

}  // namespace
}  // namespace plastinka
