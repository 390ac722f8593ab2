#include "access/LumtraAuthViewController.h"

#include <QResizeEvent>

#include "access/SignInRedirect.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/KeyboardFocus.h"

namespace plastinka::inline access {
LumtraAuthViewController::LumtraAuthViewController(MainQueue& mainQueue, Options options,
                                                   QWidget* parent)
    : SignInScreen(parent), mainQueue_(mainQueue), options_(std::move(options)) {
    setObjectName("LumtraAuthViewController");
    setAccessibleName("Вход");
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    browserView_ = std::make_unique<WebView>(options_.web, this);
    browserView_->setDelegate(this);
    // A profile that keeps its cookies on disk has the login host's from
    // earlier sessions; the process's CookieStore, cleared by the caller,
    // does not reach them.
    if (options_.forgetLoginCookies && options_.web.persistentCookies) {
        browserView_->deleteAllCookies();
    }
    browserView_->widget()->setGeometry(rect());
    // Tab moves between the page's own fields.
    ui::keepsItsOwnKeys(browserView_->widget());

    loadingView_ = new SignInWheel(this);
}

LumtraAuthViewController::~LumtraAuthViewController() {
    // The web view may still report a load while it is taken down.
    if (browserView_) browserView_->setDelegate(nullptr);
}

void LumtraAuthViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (browserView_ && browserView_->widget()) browserView_->widget()->setGeometry(rect());
    loadingView_->centre();
}

void LumtraAuthViewController::oAuthWithURL(const std::string& url, const std::string& redirectURL,
                                            CompletionHandler completionHandler) {
    if (completionHandler_) {
        // One flow at a time: the newcomer is told at once and the flow in
        // progress goes on undisturbed.
        if (completionHandler) completionHandler(std::nullopt, std::nullopt);
        return;
    }
    completionHandler_ = std::move(completionHandler);
    redirectURL_ = redirectURL;
    browserView_->loadRequest(url);
}

void LumtraAuthViewController::close() {
    browserView_->deleteCookiesForDomain(options_.loginHost);
    browserView_->reload();
}

void LumtraAuthViewController::showIndicator() {
    QPointer<LumtraAuthViewController> self(this);
    mainQueue_.post([self] {
        if (!self) return;
        self->loadingView_->start();
    });
}

void LumtraAuthViewController::hideIndicator() {
    QPointer<LumtraAuthViewController> self(this);
    mainQueue_.post([self] {
        if (!self) return;
        self->loadingView_->stop();
    });
}

bool LumtraAuthViewController::shouldStartLoadWithRequest(WebView&, const std::string&,
                                                          NavigationType) {
    return true;
}

void LumtraAuthViewController::webViewDidStartLoad(WebView&) { showIndicator(); }

void LumtraAuthViewController::webViewDidFinishLoad(WebView& webView) {
    hideIndicator();
    std::string address = webView.requestURL();
    // The log hides the token's value ("access_token=***").
    log::info("webView.request.URL " + log::redact(address));
    LoadedPageVerdict verdict =
        examineLoadedAddress(address, redirectURL_, options_.loginAddressHost);
    switch (verdict.action) {
        case LoadedPageVerdict::Action::GoBackDenied:
            log::info("pip!");
            webView.goBack();
            return;
        case LoadedPageVerdict::Action::GoBackLogin:
            log::info("pip 2 !");
            webView.goBack();
            return;
        case LoadedPageVerdict::Action::Stay:
            return;
        case LoadedPageVerdict::Action::Token:
            if (completionHandler_) finish(verdict.result, std::nullopt);
            return;
        case LoadedPageVerdict::Action::NoToken:
            if (completionHandler_) {
                ErrorRecord error{kAuthViewControllerErrorDomain,
                                  1,
                                  "The sign-in page returned no access token",
                                  {}};
                finish(std::nullopt, error);
            }
            return;
    }
}

void LumtraAuthViewController::didFailLoadWithError(WebView&, const ErrorRecord& error) {
    hideIndicator();
    if (completionHandler_) finish(std::nullopt, error);
}

void LumtraAuthViewController::finish(const std::optional<std::string>& result,
                                      const std::optional<ErrorRecord>& error) {
    // Cleared before the call: the handler usually drops this screen, and a
    // later load must change nothing.
    CompletionHandler handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    handler(result, error);
}

}  // namespace plastinka::access
