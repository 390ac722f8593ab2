// The sign-in web view against a local HTTPS server whose certificate comes
// from a CA made for the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/transport/CookieStore.h"
#include "platform/web/WebView.h"
#include "support/EventLoop.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

namespace plastinka::testing {
namespace {

// Delegate that logs every call as text in call order; it allows each navigation and, at each
// finish, also records the view's requestURL.
struct Recorder : WebViewDelegate {
    std::vector<std::string> events;
    std::vector<std::string> finishedAt;
    std::vector<ErrorRecord> failures;
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, NavigationType) override {
        events.push_back("should " + url);
        return true;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView& view) override {
        events.push_back("finish");
        finishedAt.push_back(view.requestURL());
    }
    void didFailLoadWithError(WebView&, const ErrorRecord& error) override {
        events.push_back("fail");
        failures.push_back(error);
    }
};

// Uses the same text as title and body, so page("/one") gives a page titled and reading "/one".
std::string page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

class WebViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Chromium refuses to run as root with its sandbox on; only this test
        // turns it off. No GPU here either.
        if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        // Runs before the QApplication is built; the set-up keeps this order.
        WebView::prepareApplication();
        // Static because QApplication keeps references to argc and argv for its whole life; the
        // application object is never deleted.
        static int argc = 1;
        static char name[] = "web-tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        // mkdtemp rewrites the X characters of pattern in place, so the buffer must be writable.
        char pattern[] = "/tmp/plastinka-web-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        // The certificates for this run go into the temporary folder; the server presents the cert
        // and key, and views trust caFile.
        certificates_ = TestCertificates::make(folder_);
        server_ = std::make_unique<TestHttpServer>(certificates_.certFile, certificates_.keyFile);
        auto& s = server_->server();
        s.Get("/start", [](const httplib::Request&, httplib::Response& res) {
            // The redirect target carries a fragment after '#', which the first test expects to
            // see in the finished address.
            res.set_redirect("/blank.html#access_token=abc123&expires_in=86400&user_id=7");
        });
        for (const char* name : {"/blank.html", "/one", "/two"}) {
            // name points at a string literal, so the captured pointer stays valid for the
            // server's whole life.
            s.Get(name, [name](const httplib::Request&, httplib::Response& res) {
                res.set_content(page(name), "text/html");
            });
        }
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(page("not here"), "text/html");
        });
        s.Get("/login", [](const httplib::Request&, httplib::Response& res) {
            // A Secure, HttpOnly cookie, which must still reach the shared CookieStore.
            res.set_header("Set-Cookie", "sid=s3cret; Path=/; Secure; HttpOnly");
            res.set_content(page("signed in"), "text/html");
        });
        s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads while tests read on the main thread, hence this
            // lock and the one in echoed().
            std::lock_guard lock(mutex_);
            echoedCookies_ = req.get_header_value("Cookie");
            res.set_content(page("echo"), "text/html");
        });
    }
    static void TearDownTestSuite() {
        // The server stops before its certificate files are removed; the error_code overload keeps
        // a failed removal from throwing.
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void SetUp() override {
        // Clearing the shared store before each new view keeps cookies from one test out of the
        // next.
        CookieStore::shared().deleteAllCookies();
        SetUpView();
    }
    void TearDown() override { view_.reset(); }
    void SetUpView() {
        WebViewSettings settings;
        settings.caFile = certificates_.caFile;
        settings.storagePath = folder_ + "/web";
        view_ = std::make_unique<WebView>(settings);
        view_->setDelegate(&recorder_);
    }

    // Loads and waits for the page to finish or fail.
    bool load(const std::string& path) {
        // Counts finishes plus failures before loading and waits up to 30 s for either to grow, so
        // an HTTP error page and a refused certificate both end the wait; it returns false only on
        // timeout.
        std::size_t before = recorder_.finishedAt.size() + recorder_.failures.size();
        view_->loadRequest(server_->url(path));
        return waitUntil(
            [&] { return recorder_.finishedAt.size() + recorder_.failures.size() > before; }, 30.0);
    }
    static std::string echoed() {
        std::lock_guard lock(mutex_);
        return echoedCookies_;
    }

    static std::string folder_;
    static TestCertificates certificates_;
    static std::unique_ptr<TestHttpServer> server_;
    static std::mutex mutex_;
    static std::string echoedCookies_;
    Recorder recorder_;
    std::unique_ptr<WebView> view_;
};

std::string WebViewTest::folder_;
TestCertificates WebViewTest::certificates_;
std::unique_ptr<TestHttpServer> WebViewTest::server_;
std::mutex WebViewTest::mutex_;
std::string WebViewTest::echoedCookies_;

TEST_F(WebViewTest, ReportsTheRedirectAddressGoesBackAndFinishesOnHttpErrors) {
    // A view that has loaded nothing reports an empty address.
    EXPECT_EQ(view_->requestURL(), "");
    ASSERT_TRUE(load("/start"));
    ASSERT_TRUE(recorder_.failures.empty()) << recorder_.failures[0].description;
    EXPECT_EQ(recorder_.finishedAt.back(),
              server_->url("/blank.html#access_token=abc123&expires_in=86400&user_id=7"));
    ASSERT_GE(recorder_.events.size(), 3u);
    // The first delegate call is the check for the address asked for, not for the redirect target.
    EXPECT_EQ(recorder_.events[0], "should " + server_->url("/start"));
    EXPECT_NE(std::find(recorder_.events.begin(), recorder_.events.end(), "start"),
              recorder_.events.end());
    EXPECT_EQ(recorder_.events.back(), "finish");

    ASSERT_TRUE(load("/one"));
    ASSERT_TRUE(load("/two"));
    EXPECT_TRUE(view_->canGoBack());
    std::size_t finished = recorder_.finishedAt.size();
    view_->goBack();
    // goBack does not go through load(), so the wait watches finishedAt directly.
    ASSERT_TRUE(waitUntil([&] { return recorder_.finishedAt.size() > finished; }, 30.0));
    EXPECT_EQ(view_->requestURL(), server_->url("/one"));

    ASSERT_TRUE(load("/missing"));
    EXPECT_TRUE(recorder_.failures.empty()) << "an HTTP error page is a finished load";
    EXPECT_EQ(recorder_.finishedAt.back(), server_->url("/missing"));
}

TEST_F(WebViewTest, CookiesStayInStepWithTheCookieStore) {
    // A cookie the process already holds reaches the browser.
    CookieStore::shared().setCookie(Cookie{"127.0.0.1", "pre", "seeded", "/", 0, false, false});
    // The view is rebuilt after seeding so that the new view starts out with the store's cookie.
    view_.reset();
    SetUpView();
    ASSERT_TRUE(load("/login"));
    // Two cookies are expected: the seeded one and sid from /login.
    ASSERT_TRUE(
        waitUntil([] { return CookieStore::shared().cookiesForDomain("127.0.0.1").size() == 2; }));
    ASSERT_TRUE(load("/echo"));
    EXPECT_NE(echoed().find("sid=s3cret"), std::string::npos) << echoed();
    EXPECT_NE(echoed().find("pre=seeded"), std::string::npos) << echoed();

    // Deleting through the view must empty the store at once; the spin gives the browser time
    // before the next request.
    view_->deleteCookiesForDomain("127.0.0.1");
    EXPECT_TRUE(CookieStore::shared().cookiesForDomain("127.0.0.1").empty());
    spin(0.3);
    ASSERT_TRUE(load("/echo"));
    EXPECT_EQ(echoed(), "") << "the browser still sent cookies";
    EXPECT_TRUE(CookieStore::shared().cookiesForDomain("127.0.0.1").empty());

    // A deletion made on the store itself reaches the browser after a sync.
    ASSERT_TRUE(load("/login"));
    ASSERT_TRUE(
        waitUntil([] { return CookieStore::shared().cookiesForDomain("127.0.0.1").size() == 1; }));
    CookieStore::shared().deleteCookiesForDomain("127.0.0.1");
    // A deletion made on the store reaches the browser only through syncFromCookieStore.
    view_->syncFromCookieStore();
    spin(0.3);
    ASSERT_TRUE(load("/echo"));
    EXPECT_EQ(echoed(), "") << "the browser still sent cookies";
}

TEST_F(WebViewTest, RefusesACertificateFromAnotherAuthority) {
    // The same server, but the view trusts a different CA.
    auto other = TestCertificates::make(folder_, "other");
    WebViewSettings settings;
    settings.caFile = other.caFile;
    // A separate storage path keeps this view apart from the one SetUp built.
    settings.storagePath = folder_ + "/web-other";
    view_ = std::make_unique<WebView>(settings);
    view_->setDelegate(&recorder_);
    ASSERT_TRUE(load("/one"));
    // load() returns true on a failure as well, so the count of exactly one failure and no finish
    // is what shows the refusal.
    ASSERT_EQ(recorder_.failures.size(), 1u);
    EXPECT_EQ(recorder_.failures[0].domain, "WebViewErrorDomain");
    EXPECT_FALSE(recorder_.failures[0].description.empty());
    EXPECT_TRUE(recorder_.finishedAt.empty());
}

}  // namespace
}  // namespace plastinka::testing
