#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "access/SignInScreen.h"
#include "access/SignInWheel.h"
#include "platform/ErrorRecord.h"
#include "platform/web/WebView.h"

namespace plastinka::inline platform {
class MainQueue;
}  // namespace plastinka::platform
namespace plastinka::inline platform::ui {
class ActivityIndicatorView;
}  // namespace plastinka::platform::ui

namespace plastinka::inline access {

// The sign-in screen with the service's authorization page in a web view of
// this process, covering the whole window. It watches the pages load and
// ends its flow as SignInScreen says; the web view (Chromium, heavy) goes
// with the screen. The plastinka-signin program shows it; the player itself
// uses SignInPageProcess.
class LumtraAuthViewController : public SignInScreen, public WebViewDelegate {
  public:
    using CompletionHandler = SignInScreen::CompletionHandler;
    using Options = SignInScreen::Options;

    LumtraAuthViewController(MainQueue& mainQueue, Options options, QWidget* parent = nullptr);
    ~LumtraAuthViewController() override;

    // Starts a flow: loads `url` and waits for `redirectURL`. While a flow is
    // in progress a second call only calls its own handler at once, with
    // neither result nor error. The handler runs inside the web view's own
    // notification: it may hide this screen, but must delete it later
    // (deleteLater, or a task posted to the main queue), not from inside.
    void oAuthWithURL(const std::string& url, const std::string& redirectURL,
                      CompletionHandler completionHandler) override;
    // Deletes the login host's cookies and reloads the page shown.
    void close();

    void showIndicator();
    void hideIndicator();

    bool inProgress() const override { return static_cast<bool>(completionHandler_); }
    WebView* browserView() const { return browserView_.get(); }
    QWidget* loadingView() const { return loadingView_; }
    ui::ActivityIndicatorView* indicator() const { return loadingView_->indicator(); }
    const std::string& redirectURL() const { return redirectURL_; }

    // WebViewDelegate
    bool shouldStartLoadWithRequest(WebView& webView, const std::string& url,
                                    NavigationType type) override;
    void webViewDidStartLoad(WebView& webView) override;
    void webViewDidFinishLoad(WebView& webView) override;
    void didFailLoadWithError(WebView& webView, const ErrorRecord& error) override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Calls the flow's handler once and forgets it.
    void finish(const std::optional<std::string>& result, const std::optional<ErrorRecord>& error);

    MainQueue& mainQueue_;
    Options options_;
    std::unique_ptr<WebView> browserView_;
    SignInWheel* loadingView_ = nullptr;
    CompletionHandler completionHandler_;
    std::string redirectURL_;
};

}  // namespace plastinka::access
