#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/ErrorRecord.h"
#include "platform/web/WebView.h"

namespace plastinka::inline access {

inline constexpr const char* kAuthViewControllerErrorDomain = "AuthViewControllerErrorDomain";

// A screen that covers the window while the service's sign-in page is shown,
// and ends its flow with the text that follows "access_token=" in the
// redirect page's address (the token, "&expires_in=", the lifetime,
// "&user_id=", the id), or with an error. One flow per screen: make a new
// screen for each sign-in and drop it after.
//
// Two kinds: the page in this process (LumtraAuthViewController, which needs
// the web engine linked in) and the page in the plastinka-signin program
// (SignInPageProcess), which keeps the web engine and its GL stack out of
// the player.
class SignInScreen : public QWidget {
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
        // The page must ask who signs in: the browser forgets the login
        // host's cookies before it loads (the process's CookieStore was
        // cleared already; a page in another process has its own).
        bool forgetLoginCookies = false;
    };

    explicit SignInScreen(QWidget* parent = nullptr) : QWidget(parent) {}

    // Starts a flow: loads `url` and waits for `redirectURL`. While a flow is
    // in progress a second call only calls its own handler at once, with
    // neither result nor error. The handler may hide this screen, but must
    // delete it later (deleteLater, or a task posted to the main queue).
    virtual void oAuthWithURL(const std::string& url, const std::string& redirectURL,
                              CompletionHandler completionHandler) = 0;
    virtual bool inProgress() const = 0;
};

// Makes the screen for one sign-in, a child of `parent`.
using SignInScreenFactory =
    std::function<SignInScreen*(const SignInScreen::Options& options, QWidget* parent)>;

}  // namespace plastinka::access
