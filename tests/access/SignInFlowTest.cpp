// Sign-in in a real web view against the local service's HTTPS pages: the
// screen over the window, the indicator, the redirect taken apart and
// stored, refusals and the service's login page sent back, load failures,
// one screen at a time, and the token hidden in the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <filesystem>
#include <map>

#include "LocalService.h"
#include "Waiting.h"
#include "access/LumtraAuthViewController.h"
#include "access/SignInFlow.h"
#include "core/Shared.h"
#include "platform/QtMainQueue.h"
#include "platform/transport/CookieStore.h"
#include "platform/ui/ActivityIndicatorView.h"

namespace plastinka::testing {
namespace {

// A key pressed and released, as the keyboard delivers it.
void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QCoreApplication::sendEvent(target, &up);
    spin(0.05);
}

void type(QWidget* target, const QString& text) {
    for (QChar c : text) press(target, QKeySequence(c)[0].key(), QString(c));
}

// The sign-in screens inside a window (the class has no meta-object of its
// own, so Qt's child search cannot tell it from other widgets).
int screensIn(QWidget* window) {
    int count = 0;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        count += dynamic_cast<LumtraAuthViewController*>(child) != nullptr;
    }
    return count;
}

class SignInFlowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Chromium refuses to run as root with its sandbox on; only tests
        // turn it off.
        if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
        WebView::prepareApplication();
        static int argc = 1;
        static char name[] = "access-signin-tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        LocalServiceOptions options;
        options.tls = true;
        service_ = new LocalService(options);
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        service_->reset();
        CookieStore::shared().deleteAllCookies();
        std::string error;
        auto config = ServiceConfig::forService(service_->baseUrl(), &error);
        ASSERT_TRUE(config) << error;
        config->caFile = service_->caFile();
        config_ = *config;
        char pattern[] = "/tmp/plastinka-signin-XXXXXX";
        home_ = ::mkdtemp(pattern);
        shared_.documentsDirectory = home_;
        window_ = std::make_unique<QWidget>();
        window_->setFixedSize(320, 460);
        window_->show();
        makeFlow(config_);
    }
    void TearDown() override {
        flow_.reset();
        window_.reset();
        spin(0.1);  // the screens' deferred deletion
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    void makeFlow(const ServiceConfig& config) {
        SignInFlow::Hooks hooks;
        hooks.setSettingValue = [this](const std::string& key, const std::string& value) {
            settings_[key] = value;
        };
        hooks.writeSettingFile = [this] {
            ++writes_;
            return true;
        };
        hooks.getMyProfile = [this] { ++profiles_; };
        // The page in this process, to reach into its web view.
        hooks.makeScreen = [this](const SignInScreen::Options& options, QWidget* parent) {
            return new LumtraAuthViewController(queue_, options, parent);
        };
        flow_ = std::make_unique<SignInFlow>(shared_, queue_, config, window_.get(), hooks);
    }

    LumtraAuthViewController* screen() const {
        return dynamic_cast<LumtraAuthViewController*>(flow_->authViewController());
    }
    std::string address() const { return screen()->browserView()->requestURL(); }
    bool waitForAddress(const std::string& prefix, double seconds = 30) {
        return waitUntil(
            [&] {
                return screen() && !screen()->browserView()->isLoading() &&
                       address().rfind(prefix, 0) == 0;
            },
            seconds);
    }
    // Shows the sign-in page and waits for it.
    void open() {
        flow_->refresh();
        ASSERT_TRUE(screen());
        ASSERT_TRUE(waitForAddress(config_.authorizePage)) << address();
        spin(0.1);  // the indicator's hiding is queued
    }
    // The service's own redirect, as it would follow an allowed sign-in.
    void arriveAtRedirect(const std::string& fragment) {
        screen()->browserView()->loadRequest(config_.redirectPage + "#" + fragment);
    }

    static LocalService* service_;
    ServiceConfig config_;
    std::string home_;
    Shared shared_;
    QtMainQueue queue_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<SignInFlow> flow_;
    std::map<std::string, std::string> settings_;
    int writes_ = 0;
    int profiles_ = 0;
};

LocalService* SignInFlowTest::service_ = nullptr;

TEST_F(SignInFlowTest, ShowsTheServicePageOverTheWholeWindowOnce) {
    // A slow page: the wheel turns over the screen until it has arrived.
    FaultRule slow;
    slow.path = "/authorize";
    slow.delayMs = 1500;
    service_->setFault(slow);
    flow_->refresh();
    ASSERT_TRUE(screen());
    ASSERT_TRUE(waitUntil([&] {
        return screen()->loadingView()->isVisible() && screen()->indicator()->isAnimating();
    }));
    EXPECT_EQ(screen()->loadingView()->geometry(), QRect(120, 190, 80, 80));  // centred
    window_->grab().save(
        QString::fromStdString(std::string(PLASTINKA_BINARY_DIR) + "/signin-loading.png"));
    open();
    EXPECT_EQ(screen()->parentWidget(), window_.get());
    EXPECT_EQ(screen()->geometry(), QRect(0, 0, 320, 460));
    EXPECT_TRUE(screen()->isVisible());
    EXPECT_FALSE(screen()->loadingView()->isVisible());
    EXPECT_FALSE(screen()->indicator()->isAnimating());

    // The page asked for with the sign-in parameters, in order (the
    // browser may re-encode the query; the values are what count).
    auto asked = service_->requests("/authorize");
    ASSERT_FALSE(asked.empty());
    const ReceivedRequest& last = asked.back();
    EXPECT_EQ(last.param("client_id"), config_.clientId);
    EXPECT_EQ(last.param("scope"), "audio,offline");
    EXPECT_EQ(last.param("redirect_uri"), config_.redirectPage + "?test=" + config_.redirectPage);
    EXPECT_EQ(last.param("display"), "touch");
    EXPECT_EQ(last.param("response_type"), "token");
    const std::string order = last.query;
    EXPECT_LT(order.find("client_id="), order.find("scope="));
    EXPECT_LT(order.find("scope="), order.find("redirect_uri="));
    EXPECT_LT(order.find("redirect_uri="), order.find("display="));
    EXPECT_LT(order.find("display="), order.find("response_type="));

    // Asking again while it is shown presents nothing more.
    LumtraAuthViewController* first = screen();
    flow_->refresh();
    flow_->launchoAuthView();
    bool toldAtOnce = false;
    flow_->launchoAuthViewWithCompletionHandler(
        [&](const auto& result, const auto& error) { toldAtOnce = !result && !error; });
    EXPECT_TRUE(toldAtOnce);
    EXPECT_EQ(screen(), first);
    EXPECT_EQ(screensIn(window_.get()), 1);
    spin(0.3);
    EXPECT_EQ(service_->requests("/authorize").size(), asked.size());

    QImage picture = window_->grab().toImage();
    picture.save(QString::fromStdString(std::string(PLASTINKA_BINARY_DIR) + "/signin-page.png"));
    // A drawn page, not an empty screen: the service's page background.
    EXPECT_EQ(picture.pixelColor(300, 440), QColor("#F2F2F3"));
}

TEST_F(SignInFlowTest, TheRedirectStoresTheTokenAndAsksForTheProfileOnce) {
    LogCapture log;
    open();
    const std::string token = service_->token();
    arriveAtRedirect("access_token=" + token + "&expires_in=86400&user_id=1");
    ASSERT_TRUE(waitUntil([&] { return profiles_ > 0; }));
    spin(0.2);
    EXPECT_EQ(profiles_, 1);
    EXPECT_EQ(shared_.access_token, token);
    EXPECT_EQ(shared_.expires_in, "86400");
    EXPECT_EQ(shared_.user_id, "1");
    EXPECT_EQ(settings_, (std::map<std::string, std::string>{
                             {"access_token", token}, {"expires_in", "86400"}, {"user_id", "1"}}));
    EXPECT_EQ(writes_, 1);
    // Dismissed and gone.
    EXPECT_EQ(screen(), nullptr);
    EXPECT_EQ(screensIn(window_.get()), 0);

    // Every page address was logged, the token's value never.
    auto lines = log.matching("webView.request.URL ");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines.back().find("access_token=***&expires_in=86400&user_id=1"), std::string::npos)
        << lines.back();
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(SignInFlowTest, ARefusalOrTheLoginPageGoesBackAndTheScreenStays) {
    LogCapture log;
    open();
    arriveAtRedirect("error=access_denied&error_reason=user_denied&error_description=no");
    ASSERT_TRUE(waitUntil([&] { return !log.matching("pip!").empty(); }));
    ASSERT_TRUE(waitForAddress(config_.authorizePage)) << address();

    screen()->browserView()->loadRequest(service_->baseUrl() + "/login");
    ASSERT_TRUE(waitUntil([&] { return !log.matching("pip 2 !").empty(); }));
    ASSERT_TRUE(waitForAddress(config_.authorizePage)) << address();

    spin(0.2);
    ASSERT_TRUE(screen());
    EXPECT_TRUE(screen()->inProgress());

    // Closing drops the login host's cookies and shows the page afresh.
    Cookie session;
    session.domain = "127.0.0.1";
    session.name = "sid";
    session.value = "x";
    ASSERT_TRUE(CookieStore::shared().setCookie(session));
    std::size_t asked = service_->requests("/authorize").size();
    screen()->close();
    EXPECT_TRUE(CookieStore::shared().cookiesForDomain("127.0.0.1").empty());
    ASSERT_TRUE(waitUntil([&] { return service_->requests("/authorize").size() > asked; }));
    ASSERT_TRUE(waitForAddress(config_.authorizePage));
    EXPECT_EQ(profiles_, 0);
    EXPECT_TRUE(settings_.empty());
}

TEST_F(SignInFlowTest, TheRedirectWithoutATokenEndsTheFlowWithAnError) {
    open();
    // The same screen's flow, as the main screen's launcher would run it.
    flow_.reset();
    makeFlow(config_);
    std::optional<ErrorRecord> failed;
    flow_->launchoAuthViewWithCompletionHandler([&](const auto& result, const auto& error) {
        EXPECT_FALSE(result);
        failed = error;
    });
    ASSERT_TRUE(waitForAddress(config_.authorizePage));
    screen()->browserView()->loadRequest(config_.redirectPage);
    ASSERT_TRUE(waitUntil([&] { return failed.has_value(); }));
    EXPECT_EQ(failed->domain, kAuthViewControllerErrorDomain);
    EXPECT_EQ(failed->code, 1);
    EXPECT_EQ(profiles_, 0);
    EXPECT_EQ(screen(), nullptr);
}

TEST_F(SignInFlowTest, APageThatCannotLoadClosesTheScreenWithTheError) {
    // A certificate from no trusted authority: refused, never shown.
    ServiceConfig untrusted = config_;
    untrusted.caFile.clear();
    makeFlow(untrusted);
    std::optional<ErrorRecord> failed;
    flow_->launchoAuthViewWithCompletionHandler([&](const auto& result, const auto& error) {
        EXPECT_FALSE(result);
        failed = error;
    });
    ASSERT_TRUE(screen());
    ASSERT_TRUE(waitUntil([&] { return failed.has_value(); }, 30));
    EXPECT_EQ(screen(), nullptr);
    EXPECT_EQ(profiles_, 0);
    EXPECT_TRUE(service_->requests("/authorize").empty());
}

TEST_F(SignInFlowTest, AUserSignsInByTypingTheDemoLogin) {
    open();
    QWidget* page = screen()->browserView()->widget()->focusProxy();
    ASSERT_TRUE(page);
    page->setFocus();
    // Tab to the login field, type, tab to the password, type, Return.
    press(page, Qt::Key_Tab);
    type(page, "demo");
    press(page, Qt::Key_Tab);
    type(page, "plastinka");
    press(page, Qt::Key_Return, "\r");
    ASSERT_TRUE(waitUntil([&] { return profiles_ > 0; }, 30))
        << (screen() ? address() : std::string("(closed)"));
    EXPECT_EQ(shared_.user_id, "1");
    ASSERT_TRUE(shared_.access_token);
    EXPECT_EQ(settings_["access_token"], *shared_.access_token);
    // The token the page gave is one the service accepts.
    auto reply = service_->get("/method/getProfiles?uid=1&access_token=" + *shared_.access_token);
    EXPECT_NE(reply.body.find("\"response\""), std::string::npos) << reply.body;
    // The service's session stays in the process's cookies, until the next
    // sign-in asks who signs in again: it deletes the login host's cookies,
    // and only those.
    spin(0.3);
    EXPECT_FALSE(CookieStore::shared().cookiesForDomain("127.0.0.1").empty());
    Cookie other;
    other.domain = "music.example.org";
    other.name = "keep";
    other.value = "1";
    ASSERT_TRUE(CookieStore::shared().setCookie(other));
    flow_->launchoAuthView();
    EXPECT_TRUE(CookieStore::shared().cookiesForDomain("127.0.0.1").empty());
    EXPECT_EQ(CookieStore::shared().cookiesForDomain("music.example.org").size(), 1u);
    ASSERT_TRUE(waitForAddress(config_.authorizePage));
}

}  // namespace
}  // namespace plastinka::testing
