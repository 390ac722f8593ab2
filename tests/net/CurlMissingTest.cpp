// A system without the libcurl the program was built for: built against a
// library name no system has, every request fails through its delegate with
// the reason, the cookie store holds nothing, and the thread still stops.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/transport/CookieStore.h"
#include "platform/transport/NetworkThread.h"
#include "platform/transport/URLConnection.h"
#include "platform/transport/URLError.h"

namespace plastinka {
namespace {

// Appends each callback's name to events, so a lone failure shows as exactly "failed" with no
// response or data before it; end() also wakes waiters.
class FailureDelegate : public URLConnectionDelegate {
  public:
    void connectionDidReceiveResponse(URLResponse) override { events += "response "; }
    bool connectionDidReceiveData(const char*, std::size_t) override {
        events += "data ";
        return true;
    }
    void connectionDidFinishLoading() override { end("finished", {}); }
    void connectionDidFail(const ErrorRecord& e) override { end("failed", e); }

    // Waits at most ten seconds for finish or failure and returns false if neither came.
    bool waitForEnd() {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, std::chrono::seconds(10), [this] { return done; });
    }

    std::string events;
    ErrorRecord error;

  private:
    void end(const char* what, ErrorRecord e) {
        std::lock_guard lock(mutex);
        events += what;
        error = std::move(e);
        done = true;
        ended.notify_all();
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

TEST(CurlMissing, RequestsFailWithTheReasonAndNothingElseBreaks) {
    // Two rounds show that a second request fails the same way, not only the first.
    for (int round = 0; round < 2; ++round) {
        auto delegate = std::make_shared<FailureDelegate>();
        std::shared_ptr<URLConnection> connection;
        // The connection is made and started on the network thread; runAndWait returns after that
        // block has run.
        NetworkThread::shared().runAndWait([&] {
            URLRequest request;
            request.url = "https://127.0.0.1:9/" + std::to_string(round);
            connection = URLConnection::create(std::move(request), delegate);
            connection->start();
        });
        ASSERT_TRUE(delegate->waitForEnd()) << "round " << round;
        EXPECT_EQ(delegate->events, "failed");
        EXPECT_EQ(delegate->error.domain, kURLErrorDomain);
        EXPECT_EQ(delegate->error.code, URLErrorUnknown);
        const std::string detail = delegate->error.detail("detail");
        EXPECT_NE(detail.find("cannot load libcurl-absent-for-test.so.4"), std::string::npos)
            << detail;
        // The connection is also released on the network thread.
        NetworkThread::shared().runAndWait([&] { connection.reset(); });
    }

    Cookie cookie;
    cookie.domain = "example.org";
    cookie.name = "session";
    cookie.value = "1";
    // Without the library the store keeps nothing: cookies() is empty right after setCookie.
    CookieStore::shared().setCookie(cookie);
    EXPECT_TRUE(CookieStore::shared().cookies().empty());
    CookieStore::shared().deleteAllCookies();

    // Stopping must still work and leave the thread marked as stopping.
    NetworkThread::shared().stop();
    EXPECT_TRUE(NetworkThread::shared().isStopping());
}

}  // namespace
}  // namespace plastinka
