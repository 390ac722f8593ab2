// The URL connection against real local servers: the order of its events,
// gzip, unknown lengths, redirects, TLS, and how failures are reported.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "SharedCertificates.h"
#include "TestServer.h"
#include "platform/transport/CookieStore.h"
#include "platform/transport/NetworkThread.h"
#include "platform/transport/URLConnection.h"
#include "platform/transport/URLError.h"

namespace plastinka {
namespace {

using test::TestServer;

// Records what a connection reports, in order, and lets the test wait for
// the end.
class RecordingDelegate : public URLConnectionDelegate {
  public:
    // Every callback takes the mutex, because the test thread reads these fields after waitForEnd
    // while callbacks come from the connection's side.
    void connectionDidReceiveResponse(URLResponse r) override {
        std::lock_guard lock(mutex);
        events.push_back("response");
        response = r;
    }
    bool connectionDidReceiveData(const char* data, std::size_t length) override {
        std::lock_guard lock(mutex);
        // Consecutive data callbacks collapse into one "data" event, so the event list does not
        // depend on how the body was split; the split stays in chunks. For example, three calls
        // give events {"response","data"} and three entries in chunks.
        if (events.empty() || events.back() != "data") events.push_back("data");
        body.append(data, length);
        chunks.push_back(length);
        // Returning true asks the connection to keep delivering.
        return true;
    }
    void connectionDidFinishLoading() override { end("finished"); }
    void connectionDidFail(const ErrorRecord& e) override {
        // Set before end() so it is already in place when waitForEnd sees done.
        error = e;
        end("failed");
    }

    // Returns false if no end arrives in time; the predicate also covers an end that came before
    // the wait.
    bool waitForEnd(double seconds = 30) {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return done; });
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::vector<std::string> events;
    URLResponse response;
    std::string body;
    std::vector<std::size_t> chunks;
    ErrorRecord error;

  private:
    void end(const char* what) {
        std::lock_guard lock(mutex);
        events.push_back(what);
        done = true;
        ended.notify_all();
    }
};

// Runs one request to its end and returns what the delegate saw.
std::shared_ptr<RecordingDelegate> load(URLRequest request) {
    auto delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<URLConnection> connection;
    // The connection is created, started and later destroyed inside runAndWait, so only the
    // network thread touches it; the test thread only waits on the delegate.
    NetworkThread::shared().runAndWait([&] {
        connection = URLConnection::create(std::move(request), delegate);
        connection->start();
    });
    EXPECT_TRUE(delegate->waitForEnd());
    // Destroyed on the network thread too, after the end has been seen.
    NetworkThread::shared().runAndWait([&] { connection.reset(); });
    return delegate;
}

URLRequest get(const std::string& url, double timeout = 30) {
    URLRequest request;
    request.url = url;
    // The time-out is in seconds; the "never answers" case passes 1 so that it ends quickly.
    request.timeoutInterval = timeout;
    return request;
}

class URLConnectionTest : public ::testing::Test {
  protected:
    // Routes must be added before server.start(); bigText is filled after start but before any
    // request, and the handlers read it through this.
    void SetUp() override {
        auto& s = server.server();
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello, world", "text/plain; charset=\"UTF-8\"");
        });
        // The server compresses a JSON body for a client that accepts gzip.
        s.Get("/gzip", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(bigText, "application/json");
            acceptEncoding = req.get_header_value("Accept-Encoding");
        });
        s.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                    // offset grows by what was written, so the body goes out in pieces of at most
                    // 7000 bytes; done() ends the chunked body, which carries no Content-Length.
                    if (offset >= bigText.size()) {
                        sink.done();
                        return true;
                    }
                    sink.write(bigText.data() + offset,
                               std::min<size_t>(7000, bigText.size() - offset));
                    return true;
                });
        });
        s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Announces 100000 bytes but writes three 10000-byte
                                         // parts (offsets 0, 10000 and 20000) and refuses at
                                         // 30000, so the connection closes 70000 bytes short.
                                         if (offset >= 30000) return false;  // drop the connection
                                         std::string part(10000, 'x');
                                         sink.write(part.data(), part.size());
                                         return true;
                                     });
        });
        s.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.url("/hello"));
            res.set_content("<html>moved</html>", "text/html");
        });
        s.Get("/huge-headers", [](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 30; ++i)
                res.set_header("X-Filler-" + std::to_string(i), std::string(60000, 'h'));
            res.set_content("{}", "application/json");
        });
        s.Get("/gigabytes", [](const httplib::Request&, httplib::Response& res) {
            // 5 << 30 bytes (5 GiB) are announced in Content-Length while 64 KiB parts are
            // streamed; the client is expected to fail on the announced length.
            res.set_content_provider(std::size_t(5) << 30, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         std::string part(65536, 'g');
                                         return sink.write(part.data(), part.size());
                                     });
        });
        s.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "remixsid=abc123; Path=/");
            res.set_content("ok", "text/plain");
        });
        // What the request carried: its own header, Expect, and body.
        auto echoHeaders = [](const httplib::Request& req, httplib::Response& res) {
            // An absent header reads as empty, so "expect=" with nothing after it means the
            // request sent no Expect header, even with a POST body.
            res.set_content("set=" + req.get_header_value("X-Set") +
                                " expect=" + req.get_header_value("Expect") +
                                " multi=" + req.get_header_value("X-Multi") + " body=" + req.body,
                            "text/plain");
        };
        s.Get("/echo-headers", echoHeaders);
        s.Post("/echo-headers", echoHeaders);
        s.Get("/echo-cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        server.start();
        bigText.reserve(300000);
        // The loop stops on the first pass that reaches 300000 bytes, so the text ends slightly
        // above that size.
        for (int i = 0; bigText.size() < 300000; ++i)
            bigText += "[" + std::to_string(i) + ",\"line\"],";
    }

    TestServer server;
    std::string bigText;
    std::string acceptEncoding;
};

TEST_F(URLConnectionTest, ReportsResponseThenDataThenFinished) {
    // Uncompressed, so that the announced length is the delivered one.
    auto request = get(server.url("/hello"));
    request.headers["Accept-Encoding"] = "identity";
    auto seen = load(request);
    EXPECT_EQ(seen->events, (std::vector<std::string>{"response", "data", "finished"}));
    EXPECT_EQ(seen->response.statusCode, 200);
    EXPECT_EQ(seen->response.mimeType, "text/plain");
    // The header's charset is "UTF-8" in quotes; the test expects the quotes to be dropped and the
    // name lowercased.
    EXPECT_EQ(seen->response.textEncodingName, "utf-8");
    // 12 is the length of "hello, world".
    EXPECT_EQ(seen->response.expectedContentLength, 12);
    // The header arrives as Content-Type, so a lowercase lookup only works if header names ignore
    // case.
    EXPECT_EQ(seen->response.headerFields.at("content-type"), "text/plain; charset=\"UTF-8\"");
    EXPECT_EQ(seen->body, "hello, world");
}

TEST(HeaderFieldsTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    HeaderFields fields{{"User-Agent", "a"}, {"accept", "b"}};
    fields["X-Token"] = "t";
    // Inserting a name that differs only in case is refused, and the first spelling stays.
    EXPECT_FALSE(fields.emplace("user-agent", "other").second);
    // Assigning through another spelling updates the existing value but keeps the name "accept".
    fields["ACCEPT"] = "c";
    EXPECT_EQ(fields.at("USER-AGENT"), "a");
    EXPECT_EQ(fields.count("x-token"), 1u);
    EXPECT_EQ(fields.find("Missing"), fields.end());
    EXPECT_THROW(fields.at("Missing"), std::out_of_range);
    std::vector<std::pair<std::string, std::string>> listed(fields.begin(), fields.end());
    // Iteration is ordered without regard to case: accept, User-Agent, X-Token.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                          {"accept", "c"}, {"User-Agent", "a"}, {"X-Token", "t"}}));
    EXPECT_EQ(fields.erase("x-TOKEN"), 1u);
    EXPECT_EQ(fields.erase("x-token"), 0u);
    EXPECT_EQ(fields.size(), 2u);
}

// Requests with different header sets, more sets than are kept built at
// once and all in flight together: each server request carries its own.
TEST_F(URLConnectionTest, EachRequestSendsItsOwnHeaders) {
    // With i % 11, requests 11, 12 and 13 reuse sets 0, 1 and 2; requests 0, 5 and 10 are POSTs
    // with bodies.
    constexpr int kRequests = 14;
    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
    std::vector<std::shared_ptr<URLConnection>> connections;
    std::vector<std::string> expected;
    NetworkThread::shared().runAndWait([&] {
        for (int i = 0; i < kRequests; ++i) {
            auto request = get(server.url("/echo-headers"));
            int set = i % 11;
            request.headers["X-Set"] = std::to_string(set);
            std::string body;
            if (i % 5 == 0) {
                request.method = "POST";
                body = "payload" + std::to_string(i);
                request.body = body;
                request.headers["Content-Type"] = "text/plain";
            }
            // A value with a line break would add a header of its own.
            if (i == 3) request.headers["X-Multi"] = "a\r\nX-Injected: 1";
            // "multi=" is expected empty for every request, including number 3, and the loop below
            // checks that no request reached the server with an X-Injected header.
            expected.push_back("set=" + std::to_string(set) + " expect= multi= body=" + body);
            auto delegate = std::make_shared<RecordingDelegate>();
            auto connection = URLConnection::create(std::move(request), delegate);
            connection->start();
            delegates.push_back(delegate);
            connections.push_back(connection);
        }
    });
    // All the connections were started in a single runAndWait, so they are in flight together
    // while the test thread waits on each in turn.
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_TRUE(delegates[i]->waitForEnd());
        EXPECT_EQ(delegates[i]->body, expected[i]) << "request " << i;
    }
    for (const auto& headers : server.receivedHeaders()) {
        EXPECT_EQ(headers.count("X-Injected"), 0u);
    }
    // Dropped on the network thread, like in load().
    NetworkThread::shared().runAndWait([&] { connections.clear(); });
}

TEST_F(URLConnectionTest, DecodesGzipAndReportsUnknownLength) {
    auto seen = load(get(server.url("/gzip")));
    // The client is expected to offer exactly "gzip"; the handler writes acceptEncoding on a
    // server thread, and it is read only after load has waited for the end.
    EXPECT_EQ(acceptEncoding, "gzip");
    EXPECT_EQ(seen->events.back(), "finished");
    EXPECT_EQ(seen->response.headerFields.at("Content-Encoding"), "gzip");
    EXPECT_EQ(seen->body, bigText);
    // The announced length counts compressed bytes; the delivered ones are not.
    EXPECT_EQ(seen->response.expectedContentLength, -1);
}

TEST_F(URLConnectionTest, BodyWithoutLengthArrivesWhole) {
    auto seen = load(get(server.url("/chunked")));
    // -1 is how an unknown length is reported.
    EXPECT_EQ(seen->response.expectedContentLength, -1);
    std::size_t sum = 0;
    // The chunk sizes must add up to the text's length, so no bytes were lost or repeated between
    // callbacks.
    for (auto chunk : seen->chunks) sum += chunk;
    EXPECT_EQ(sum, bigText.size());
    EXPECT_EQ(seen->body, bigText);
}

TEST_F(URLConnectionTest, FollowsRedirectsWithoutTheirBodies) {
    auto seen = load(get(server.url("/redirect")));
    EXPECT_EQ(seen->response.statusCode, 200);
    // url is the final address after the redirect, and the redirect's own body
    // "<html>moved</html>" must not appear in the delivered body.
    EXPECT_EQ(seen->response.url, server.url("/hello"));
    EXPECT_EQ(seen->body, "hello, world");
}

// url builds the address from the running server so that cases can use its port; code is the
// expected URLError code; timeout is the request's time-out in seconds.
struct FailureCase {
    const char* name;
    std::function<std::string(TestServer&)> url;
    long code;
    double timeout;
};

TEST_F(URLConnectionTest, FailuresMapToURLErrors) {
    test::SilentListener silent;
    // The "never answers" lambda captures silent by reference, and silent outlives the loop.
    const std::vector<FailureCase> cases = {
        {"closed mid-body", [](TestServer& s) { return s.url("/cut"); },
         URLErrorNetworkConnectionLost, 30},
        {"never answers", [&](TestServer&) { return silent.url("/"); }, URLErrorTimedOut, 1},
        {"malformed address", [](TestServer&) { return std::string("http://[::1"); },
         URLErrorBadURL, 30},
        {"empty address", [](TestServer&) { return std::string(); }, URLErrorBadURL, 30},
        {"unknown scheme", [](TestServer&) { return std::string("gopher://127.0.0.1/"); },
         URLErrorUnsupportedURL, 30},
        {"file scheme", [](TestServer&) { return std::string("file:///etc/passwd"); },
         URLErrorUnsupportedURL, 30},
        {"megabytes of headers", [](TestServer& s) { return s.url("/huge-headers"); },
         URLErrorBadServerResponse, 30},
        {"gigabytes announced", [](TestServer& s) { return s.url("/gigabytes"); },
         URLErrorDataLengthExceedsMaximum, 30},
        {"closed port", [](TestServer&) { return std::string("http://127.0.0.1:1/"); },
         URLErrorCannotConnectToHost, 30},
    };
    // Each case runs through load(); SCOPED_TRACE names the case in any failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url = c.url(server);
        auto seen = load(get(url, c.timeout));
        ASSERT_FALSE(seen->events.empty());
        EXPECT_EQ(seen->events.back(), "failed");
        EXPECT_EQ(seen->error.domain, kURLErrorDomain);
        EXPECT_EQ(seen->error.code, c.code)
            << seen->error.description << " / " << seen->error.detail("detail");
        EXPECT_EQ(seen->error.description, urlErrorDescription(c.code));
        // Each failure must carry the exact string requested, even an empty or malformed one.
        EXPECT_EQ(seen->error.detail(kURLErrorFailingURLStringKey), url);
    }
}

TEST_F(URLConnectionTest, CancelReportsCancelledOnce) {
    test::SilentListener silent;
    auto delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<URLConnection> connection;
    NetworkThread::shared().runAndWait([&] {
        connection = URLConnection::create(get(silent.url("/")), delegate);
        connection->start();
    });
    // Two cancels in a row must give a single "failed" and no "response", since the silent
    // listener never replies.
    NetworkThread::shared().runAndWait([&] {
        connection->cancel();
        connection->cancel();
    });
    ASSERT_TRUE(delegate->waitForEnd());
    EXPECT_EQ(delegate->events, std::vector<std::string>{"failed"});
    EXPECT_EQ(delegate->error.code, URLErrorCancelled);
    NetworkThread::shared().runAndWait([&] { connection.reset(); });
}

TEST_F(URLConnectionTest, CookiesAreSharedAndCanBeDeleted) {
    // The store is shared by the whole process, so the test empties it both first and last.
    auto& store = CookieStore::shared();
    store.deleteAllCookies();
    load(get(server.url("/set-cookie")));
    auto cookies = store.cookiesForDomain("127.0.0.1");
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "remixsid");
    EXPECT_EQ(cookies[0].value, "abc123");
    // The cookie set by the first load is sent back on the next request.
    EXPECT_EQ(load(get(server.url("/echo-cookie")))->body, "remixsid=abc123");

    // A request without cookies neither sends nor is given them.
    auto quiet = get(server.url("/echo-cookie"));
    quiet.handleCookies = false;
    EXPECT_EQ(load(quiet)->body, "");

    Cookie added{"127.0.0.1", "lang", "ru", "/", 0, false, true};
    EXPECT_TRUE(store.setCookie(added));
    // A tab in the name makes setCookie refuse the cookie.
    EXPECT_FALSE(store.setCookie(Cookie{"127.0.0.1", "bad\tname", "x"}));
    EXPECT_TRUE(store.setCookie(Cookie{".vk.com", "remixlang", "0", "/", 4102444800, true, false}));
    EXPECT_EQ(store.cookiesForDomain("login.vk.com").size(),
              0u);  // domain filter goes up, not down
    EXPECT_EQ(store.cookiesForDomain("vk.com").size(), 1u);
    EXPECT_EQ(store.cookies().size(), 3u);

    store.deleteCookiesForDomain("127.0.0.1");
    auto left = store.cookies();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].domain, ".vk.com");
    EXPECT_TRUE(left[0].secure);
    EXPECT_EQ(left[0].expires, 4102444800);
    store.deleteAllCookies();
    EXPECT_TRUE(store.cookies().empty());
}

class HttpsConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"secure\":true}", "application/json");
        });
        server.start();
    }
    // The HTTPS server presents the trusted certificate pair.
    TestServer server{TestServer::Scheme::Https};
};

TEST_F(HttpsConnectionTest, TrustsTheConfiguredCA) {
    auto request = get(server.url("/secure"));
    // caFile names the CA that signed the server's certificate, so the chain can be checked.
    request.caFile = test::sharedCertificates().trusted.caFile;
    auto seen = load(request);
    EXPECT_EQ(seen->events.back(), "finished") << seen->error.detail("detail");
    EXPECT_EQ(seen->body, "{\"secure\":true}");
}

TEST_F(HttpsConnectionTest, RefusesAnUntrustedCertificate) {
    // An empty string means no extra CA file is given; in neither case can the server's chain be
    // verified.
    for (const std::string& ca : {std::string(), test::sharedCertificates().unrelated.caFile}) {
        SCOPED_TRACE(ca.empty() ? "system CAs only" : "unrelated CA");
        auto request = get(server.url("/secure"));
        request.caFile = ca;
        auto seen = load(request);
        EXPECT_EQ(seen->events, std::vector<std::string>{"failed"});
        EXPECT_EQ(seen->error.code, URLErrorServerCertificateUntrusted)
            << seen->error.detail("detail");
        // No body bytes may be delivered before the failure.
        EXPECT_TRUE(seen->body.empty());
    }
}

}  // namespace
}  // namespace plastinka
