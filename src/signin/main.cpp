// plastinka-signin: shows the service's sign-in page for the player, which
// starts it only when a page is needed, so that the player itself never
// loads the web engine, Qt Quick or a GL driver. It reads its request on
// standard input and answers on standard output (see SignInPageMessages.h),
// then exits; end of input makes it exit at once.
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "access/LumtraAuthViewController.h"
#include "access/SignInPageMessages.h"
#include "platform/Log.h"
#include "platform/QtMainQueue.h"
#include "platform/web/WebView.h"

using namespace plastinka;

namespace {

// The page's own content (headings, fields, buttons) reaches assistive
// technology only when Chromium's renderer accessibility is on; it must be
// asked for before the web engine starts. What the user set is kept.
void forceWebAccessibility() {
    const char* flag = "--force-renderer-accessibility";
    std::string flags =
        std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    if (flags.find(flag) != std::string::npos) return;
    flags = flags.empty() ? flag : flags + " " + flag;
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// One line of standard input, read byte by byte: nothing past the request
// may sit in a buffer the later socket notifier cannot see.
bool readLine(std::string& line) {
    line.clear();
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n') return true;
        line += c;
    }
    return !line.empty();
}

void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Reads the lines that come after the request: the player's window moved,
// or (end of input) the player dropped the page.
class InputWatch {
  public:
    explicit InputWatch(QWidget& screen)
        : screen_(screen), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { read(); });
    }

  private:
    void read() {
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            notifier_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending_.append(chunk, static_cast<std::size_t>(got));
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            int x, y, w, h;
            if (signin::readGeometry(line, x, y, w, h)) screen_.setGeometry(x, y, w, h);
        }
    }

    QWidget& screen_;
    QSocketNotifier notifier_;
    std::string pending_;
};

}  // namespace

// In sanitizer builds: the web engine (Chromium) leaves allocations of
// modules it has unloaded by exit, which no suppression can name, so this
// program alone skips the leak check at exit; memory errors still end it.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
    // The request comes first, whole, before any window is made.
    signin::Request request;
    std::string line, error;
    bool complete = false;
    while (!complete && readLine(line)) {
        complete = signin::readRequestLine(line, request, &error);
        if (!error.empty()) {
            log::error("plastinka-signin: " + error);
            return 2;
        }
    }
    if (!complete || request.url.empty()) {
        log::error("plastinka-signin: no request on standard input (it is started by plastinka)");
        return 2;
    }

    forceWebAccessibility();
    WebView::prepareApplication();
    QApplication application(argc, argv);
    QApplication::setApplicationName("plastinka-signin");

    QtMainQueue queue;
    // The player's window, as a foreign window to be transient for; it must
    // outlive the screen that refers to it.
    std::unique_ptr<QWindow> parent;
    // The profile keeps its own cookies: this process's cookie jar ends with
    // it, and a later page must still know the login host's.
    request.options.web.persistentCookies = true;
    LumtraAuthViewController screen(queue, request.options);
    screen.setWindowTitle("Plastinka — вход");
    screen.setAccessibleName(screen.windowTitle());
    const bool x11 = QGuiApplication::platformName() == "xcb";
    if (x11) {
        // Frameless, transient for the player's window and exactly over its
        // content: it looks and behaves as a screen of the player. Elsewhere
        // (Wayland places windows itself) it is a plain dialog.
        screen.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        screen.setGeometry(request.x, request.y, request.width, request.height);
        screen.winId();
        if (request.parentWindow != 0) {
            parent.reset(QWindow::fromWinId(static_cast<WId>(request.parentWindow)));
            if (parent) screen.windowHandle()->setTransientParent(parent.get());
        }
    } else {
        screen.setWindowFlags(Qt::Dialog);
        screen.resize(request.width, request.height);
    }
    InputWatch input(screen);

    int status = 0;
    screen.oAuthWithURL(request.url, request.redirectURL,
                        [&status](const std::optional<std::string>& result,
                                  const std::optional<ErrorRecord>& failure) {
                            if (result) {
                                say(signin::formatResult(*result));
                            } else {
                                say(signin::formatError(failure.value_or(ErrorRecord{
                                    kAuthViewControllerErrorDomain, 0, "The sign-in ended", {}})));
                                status = 1;
                            }
                            QCoreApplication::quit();
                        });
    screen.show();
    screen.raise();
    screen.activateWindow();
    QTimer::singleShot(0, [] { say("shown\n"); });
    application.exec();
    return status;
}
