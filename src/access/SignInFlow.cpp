#include "access/SignInFlow.h"

#include <QWidget>

#include "access/SignInPageProcess.h"
#include "access/SignInRedirect.h"
#include "core/Shared.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/transport/CookieStore.h"

namespace plastinka::inline access {

SignInFlow::SignInFlow(Shared& shared, MainQueue& mainQueue, ServiceConfig config, QWidget* window,
                       Hooks hooks)
    : shared_(shared),
      mainQueue_(mainQueue),
      config_(std::move(config)),
      window_(window),
      hooks_(std::move(hooks)) {}

SignInFlow::~SignInFlow() { delete screen_.data(); }

void SignInFlow::refresh() {
    if (screen_) return;
    launchoAuthView();
}

std::string SignInFlow::webProfilePath() { return (files::cacheDirectoryPath() / "web").string(); }

void SignInFlow::deleteWebCookies() {
    // Chromium's cookie database and its journal; the profile's other data
    // (its memory-only HTTP cache aside) holds no sign-in.
    for (const char* name : {"Cookies", "Cookies-journal"}) {
        files::Path path = files::Path(webProfilePath()) / name;
        std::string error;
        if (files::exists(path) && !files::remove(path, &error)) {
            log::warning("sign-out: the sign-in page's cookies stay: " + error);
        }
    }
}

void SignInFlow::launchoAuthView() {
    // A screen in this process copies the store's cookies into its browser,
    // so deleting them from the store is enough for it; a page in its own
    // process is told to forget its profile's.
    CookieStore::shared().deleteCookiesForDomain(config_.loginHost);
    present(nullptr, true);
}

void SignInFlow::launchoAuthViewWithCompletionHandler(CompletionHandler completionHandler) {
    present(std::move(completionHandler), false);
}

void SignInFlow::present(CompletionHandler completionHandler, bool forgetLoginCookies) {
    if (screen_) {
        if (completionHandler) completionHandler(std::nullopt, std::nullopt);
        return;
    }
    SignInScreen::Options options;
    options.loginAddressHost = config_.loginAddressHost;
    options.loginHost = config_.loginHost;
    options.web.caFile = config_.caFile;
    options.web.storagePath = webProfilePath();
    options.forgetLoginCookies = forgetLoginCookies;
    // Presented over the whole window at once, without animation.
    SignInScreen* screen = hooks_.makeScreen
                               ? hooks_.makeScreen(options, window_.data())
                               : new SignInPageProcess(mainQueue_, options, window_.data());
    if (window_) screen->setGeometry(window_->rect());
    screen->show();
    screen->raise();
    screen_ = screen;

    screen->oAuthWithURL(
        config_.authorizationURL(), config_.redirectPage,
        [this, completionHandler = std::move(completionHandler)](
            const std::optional<std::string>& result, const std::optional<ErrorRecord>& error) {
            if (result) {
                takeResult(*result);
            } else if (completionHandler) {
                completionHandler(std::nullopt, error);
            }
            dismiss();
        });
}

void SignInFlow::takeResult(const std::string& result) {
    if (std::optional<SignInValues> values = parseSignInResult(result)) {
        // From here on the token is a secret of the log as well, stored or not.
        log::setSecret(values->access_token);
        shared_.access_token = values->access_token;
        if (values->user_id) {
            shared_.expires_in = values->expires_in;
            shared_.user_id = values->user_id;
            if (hooks_.setSettingValue) {
                hooks_.setSettingValue("access_token", values->access_token);
                hooks_.setSettingValue("expires_in", *values->expires_in);
                hooks_.setSettingValue("user_id", *values->user_id);
            }
            if (hooks_.writeSettingFile && !hooks_.writeSettingFile()) {
                log::error(
                    "sign-in: the settings file could not be written; the token lasts "
                    "until the program ends");
            }
        }
    }
    if (hooks_.getMyProfile) hooks_.getMyProfile();
}

void SignInFlow::dismiss() {
    SignInScreen* screen = screen_.data();
    screen_ = nullptr;
    if (!screen) return;
    screen->hide();
    // Called from inside the web view's notification: the screen and its
    // browser go once that has returned.
    screen->deleteLater();
}

}  // namespace plastinka::access
