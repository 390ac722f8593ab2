#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ErrorRecord.h"
#include "platform/web/WebView.h"

namespace plastinka {

class MainQueue;

namespace ui {
class ActivityIndicatorView;
}

inline constexpr const char* kAuthViewControllerErrorDomain = "AuthViewControllerErrorDomain";

// The sign-in screen: the service's authorization page in a web view,
// covering the whole window. It watches the pages load and ends its flow
// with the text that follows "access_token=" in the redirect page's address
// (the token, "&expires_in=", the lifetime, "&user_id=", the id), or with
// an error. One flow per screen: make a new screen for each sign-in and drop
// it after; the web view (Chromium, heavy) goes with it.
class LumtraAuthViewController : public QWidget, public WebViewDelegate {
  public:
    using CompletionHandler = std::function<void(const std::optional<std::string>& result,
                                                 const std::optional<ErrorRecord>& error)>;

    struct Options {
        // The service's domain as it stands in an address (with its port):
        // a page at this followed by "/login" is sent back.
        std::string loginAddressHost;
        // The host whose cookies close() deletes.
        std::string loginHost;
        // The web view's profile folder and extra CA.
        WebViewSettings web;
    };

    LumtraAuthViewController(MainQueue& mainQueue, Options options, QWidget* parent = nullptr);
    ~LumtraAuthViewController() override;

    // Starts a flow: loads `url` and waits for `redirectURL`. While a flow is
    // in progress a second call only calls its own handler at once, with
    // neither result nor error. The handler runs inside the web view's own
    // notification: it may hide this screen, but must delete it later
    // (deleteLater, or a task posted to the main queue), not from inside.
    void oAuthWithURL(const std::string& url, const std::string& redirectURL,
                      CompletionHandler completionHandler);
    // Deletes the login host's cookies and reloads the page shown.
    void close();

    void showIndicator();
    void hideIndicator();

    bool inProgress() const { return static_cast<bool>(completionHandler_); }
    WebView* browserView() const { return browserView_.get(); }
    QWidget* loadingView() const { return loadingView_; }
    ui::ActivityIndicatorView* indicator() const { return indicator_; }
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
    void layoutLoadingView();

    MainQueue& mainQueue_;
    Options options_;
    std::unique_ptr<WebView> browserView_;
    QWidget* loadingView_ = nullptr;
    ui::ActivityIndicatorView* indicator_ = nullptr;
    CompletionHandler completionHandler_;
    std::string redirectURL_;
};

}  // namespace plastinka
