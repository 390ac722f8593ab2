#pragma once

#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "access/SignInScreen.h"
#include "core/ServiceConfig.h"

class QWidget;

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core
namespace plastinka::inline platform {
class MainQueue;
}  // namespace plastinka::platform

namespace plastinka::inline access {

// The main screen's side of sign-in: presents the sign-in screen over the
// window, takes the token, its lifetime and the user id from the redirect,
// stores them, and asks for the profile. ViewController owns one and calls
// it from refresh(), launchoAuthView() and
// launchoAuthViewWithCompletionHandler(). Main thread only.
//
//   SignInFlow::Hooks hooks;
//   hooks.setSettingValue = [app](auto& key, auto& value) { app->setSettingValue(key, value); };
//   hooks.writeSettingFile = [app] { return app->writeSettingFile(); };
//   hooks.getMyProfile = [this] { getMyProfile(); };
//   signIn_ = std::make_unique<SignInFlow>(shared, mainQueue, config, this, hooks);
//   ...
//   void ViewController::refresh() { signIn_->refresh(); }
class SignInFlow {
  public:
    using CompletionHandler = SignInScreen::CompletionHandler;

    struct Hooks {
        // The settings store (AppDelegate::setSettingValue / writeSettingFile).
        std::function<void(const std::string& key, const std::string& value)> setSettingValue;
        std::function<bool()> writeSettingFile;
        // Called after every token the flow receives (ViewController::getMyProfile).
        std::function<void()> getMyProfile;
        // Makes each sign-in screen; by default the page is shown by the
        // plastinka-signin program (SignInPageProcess), so the player never
        // loads the web engine itself.
        SignInScreenFactory makeScreen;
    };

    // `window` is the widget the sign-in screen covers (the main screen,
    // 320 × 460); it must outlive this object.
    SignInFlow(Shared& shared, MainQueue& mainQueue, ServiceConfig config, QWidget* window,
               Hooks hooks);
    ~SignInFlow();

    // Presents the sign-in page, once: nothing more while it is shown.
    void refresh();
    // Deletes the login host's cookies (so the service asks who signs in),
    // then runs the flow with a handler that does nothing further.
    void launchoAuthView();
    // Presents a new sign-in screen and runs its flow. A token found goes to
    // Shared::access_token (and with the lifetime and user id, to the
    // settings), then getMyProfile; no token calls `completionHandler` with
    // the error. Either way the screen is dismissed and dropped. While a
    // screen is shown, a new call only calls its own handler at once with
    // neither result nor error.
    void launchoAuthViewWithCompletionHandler(CompletionHandler completionHandler);

    // Where the sign-in page's browser profile lives: the user's cache
    // directory, never the documents folder.
    static std::string webProfilePath();
    // Forgets the sign-in page's cookies (signing out): its profile keeps
    // them on disk between pages.
    static void deleteWebCookies();

    // The sign-in screen shown now, or none.
    SignInScreen* authViewController() const { return screen_.data(); }

    SignInFlow(const SignInFlow&) = delete;
    SignInFlow& operator=(const SignInFlow&) = delete;

  private:
    void present(CompletionHandler completionHandler, bool forgetLoginCookies);
    void takeResult(const std::string& result);
    void dismiss();

    Shared& shared_;
    MainQueue& mainQueue_;
    ServiceConfig config_;
    QPointer<QWidget> window_;
    Hooks hooks_;
    QPointer<SignInScreen> screen_;
};

}  // namespace plastinka::access
