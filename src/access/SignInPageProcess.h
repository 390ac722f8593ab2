#pragma once

#include <QPointer>
#include <string>

#include "access/SignInScreen.h"
#include "access/SignInWheel.h"

class QProcess;

namespace plastinka::inline platform {
class MainQueue;
}  // namespace plastinka::platform

namespace plastinka::inline access {

inline constexpr const char* kSignInProcessErrorDomain = "SignInProcessErrorDomain";

// The sign-in screen of the player: the page itself is shown by the
// plastinka-signin program, the only one that links the web engine (and
// with it Qt Quick and a GL driver, over 60 MB a returning user never
// needs). This screen covers the window in white with the wheel turning
// until the program's window is up over it, tells the program where to
// stand (on X11: transient for the player's window, exactly over this
// screen, following it when the window moves) and hands the program's
// answer to the flow. The request and the answer, which carries the token,
// go through the program's standard input and output only.
class SignInPageProcess final : public SignInScreen {
  public:
    SignInPageProcess(MainQueue& mainQueue, Options options, QWidget* parent = nullptr);
    ~SignInPageProcess() override;

    void oAuthWithURL(const std::string& url, const std::string& redirectURL,
                      CompletionHandler completionHandler) override;
    bool inProgress() const override { return static_cast<bool>(completionHandler_); }

    // The plastinka-signin program: $PLASTINKA_SIGNIN_PROGRAM when set,
    // else the one beside this program, else the one in the install's
    // libexec folder.
    static std::string programPath();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void readReplies();
    void ended();
    void sendGeometry();
    void finish(const std::optional<std::string>& result, const std::optional<ErrorRecord>& error);
    QRect coveredArea() const;

    Options options_;
    QPointer<QProcess> process_;
    SignInWheel* loadingView_ = nullptr;
    CompletionHandler completionHandler_;
    QPointer<QWidget> watchedWindow_;
};

}  // namespace plastinka::access
