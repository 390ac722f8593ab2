// libcurl loaded by the network thread, not by the program's start: a
// request made while the load is held back waits for it (the library is not
// even mapped yet) and then succeeds. Each case needs a fresh process, as
// ctest gives it: the load happens once per process.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "TestServer.h"
#include "platform/transport/NetworkThread.h"
#include "platform/transport/URLConnection.h"
#include "platform/transport/URLError.h"

namespace plastinka {
namespace {

using namespace std::chrono_literals;
using test::TestServer;

bool curlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libcurl") != std::string::npos) return true;
    }
    return false;
}

URLRequest get(const std::string& url) {
    URLRequest request;
    request.url = url;
    return request;
}

class EndDelegate : public URLConnectionDelegate {
  public:
    void connectionDidReceiveResponse(URLResponse r) override { status = r.statusCode; }
    bool connectionDidReceiveData(const char* data, std::size_t length) override {
        body.append(data, length);
        return true;
    }
    void connectionDidFinishLoading() override { end({}); }
    void connectionDidFail(const ErrorRecord& e) override { end(e); }

    bool waitForEnd(std::chrono::milliseconds longest) {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, longest, [this] { return done; });
    }

    long status = 0;
    std::string body;
    ErrorRecord failure;  // code 0 when the exchange finished

  private:
    void end(ErrorRecord what) {
        std::lock_guard lock(mutex);
        failure = std::move(what);
        done = true;
        ended.notify_all();
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

TEST(CurlLoading, ARequestMadeWhileTheLoadIsHeldBackWaitsAndThenSucceeds) {
    ASSERT_FALSE(curlMapped()) << "this test's program must not link libcurl";
    NetworkThread::deferLoading(60s);
    TestServer server;
    server.server().Get("/a", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("answer", "text/plain");
    });
    server.start();

    auto delegate = std::make_shared<EndDelegate>();
    std::shared_ptr<URLConnection> connection;
    NetworkThread::shared().post([&] {
        connection = URLConnection::create(get(server.url("/a")), delegate);
        connection->start();
    });
    // Held back: nothing went out, nothing failed, and libcurl is not there.
    EXPECT_FALSE(delegate->waitForEnd(300ms));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(curlMapped());

    NetworkThread::shared().loadNow();
    ASSERT_TRUE(delegate->waitForEnd(30s));
    EXPECT_EQ(delegate->failure.code, 0) << delegate->failure.detail("detail");
    EXPECT_EQ(delegate->status, 200);
    EXPECT_EQ(delegate->body, "answer");
    EXPECT_TRUE(curlMapped());
    NetworkThread::shared().runAndWait([&] { connection.reset(); });
}

TEST(CurlLoading, AHeldBackLoadStillHappensOnceItsLongestWaitHasPassed) {
    NetworkThread::deferLoading(200ms);
    TestServer server;
    server.server().Get("/b", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("late", "text/plain");
    });
    server.start();
    auto began = std::chrono::steady_clock::now();
    auto delegate = std::make_shared<EndDelegate>();
    std::shared_ptr<URLConnection> connection;
    NetworkThread::shared().post([&] {
        connection = URLConnection::create(get(server.url("/b")), delegate);
        connection->start();
    });
    // Nobody calls loadNow(): the longest wait lets it through.
    ASSERT_TRUE(delegate->waitForEnd(30s));
    EXPECT_GE(std::chrono::steady_clock::now() - began, 200ms);
    EXPECT_EQ(delegate->failure.code, 0) << delegate->failure.detail("detail");
    EXPECT_EQ(delegate->body, "late");
    NetworkThread::shared().runAndWait([&] { connection.reset(); });
}

TEST(CurlLoading, AWaitingCallerEndsTheHoldAtOnce) {
    // The thread that would call loadNow() after its first frame may itself
    // be the one waiting (the cookie store's calls wait): it is not held.
    NetworkThread::deferLoading(60s);
    auto began = std::chrono::steady_clock::now();
    bool available = false;
    NetworkThread::shared().runAndWait(
        [&] { available = NetworkThread::shared().curlAvailable(); });
    EXPECT_TRUE(available);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_TRUE(curlMapped());
}

TEST(CurlLoading, StoppingWhileTheLoadIsHeldBackCancelsWhatWaitsWithoutLoading) {
    NetworkThread::deferLoading(60s);
    auto delegate = std::make_shared<EndDelegate>();
    std::shared_ptr<URLConnection> connection;
    NetworkThread::shared().post([&] {
        connection = URLConnection::create(get("http://127.0.0.1:9/"), delegate);
        connection->start();
    });
    NetworkThread::shared().stop();
    ASSERT_TRUE(delegate->waitForEnd(5s));
    EXPECT_EQ(delegate->failure.code, URLErrorCancelled);
    EXPECT_FALSE(curlMapped());
    connection.reset();
}

}  // namespace
}  // namespace plastinka
