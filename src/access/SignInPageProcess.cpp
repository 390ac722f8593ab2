/*
 * Runs the sign-in page in a separate helper program and stands in for it inside the player's
 * window. oAuthWithURL starts a QProcess, writes the request to its standard input, and watches
 * the window's moves so geometry lines keep the helper's window over this screen. readReplies
 * parses each complete output line, and the first result or error goes to finish, which calls the
 * stored handler once. If the helper exits or never starts without answering, ended reports an
 * error instead. The destructor closes the helper's input and leaves the process to the
 * application to end and reap.
 */
#include "access/SignInPageProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QResizeEvent>
#include <QTimer>
#include <cstdlib>

#include "access/SignInPageMessages.h"
#include "platform/Log.h"

namespace plastinka::inline access {
namespace {

// How long a program that was told to go may take before it is killed.
constexpr int kEndGraceMs = 3000;

// A directory or a file without execute permission is passed over.
bool executable(const QString& path) {
    QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

std::string SignInPageProcess::programPath() {
    // A non-empty variable is returned as given, without the executable check the other candidates
    // get.
    if (const char* set = std::getenv("PLASTINKA_SIGNIN_PROGRAM"); set && *set) return set;
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        here + "/plastinka-signin",
        // The install's layout, wherever its prefix was moved to.
        QDir::cleanPath(here + "/" PLASTINKA_LIBEXEC_FROM_BIN "/plastinka-signin"),
        QString(PLASTINKA_LIBEXEC_DIR "/plastinka-signin"),
    };
    for (const QString& path : candidates) {
        if (executable(path)) return path.toStdString();
    }
    // When no candidate is executable, the first is still returned. Starting it then fails, and
    // ended reports that path in the error.
    return candidates.front().toStdString();
}

SignInPageProcess::SignInPageProcess(MainQueue&, Options options, QWidget* parent)
    : SignInScreen(parent), options_(std::move(options)) {
    setObjectName("SignInPageProcess");
    setAccessibleName("Вход");
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    // Shown until the helper reports "shown".
    loadingView_ = new SignInWheel(this);
}

SignInPageProcess::~SignInPageProcess() {
    // Stops the watched window from calling into this object after it is gone.
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    if (!process_) return;
    QProcess* process = process_.data();
    // After this, the process's signals no longer reach ended() or readReplies() on a destroyed
    // screen.
    QObject::disconnect(process, nullptr, this, nullptr);
    // End of input tells the program to go; it is killed if it lingers. The
    // process object belongs to the application, so it is still reaped if
    // the player ends first.
    process->closeWriteChannel();
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // The timer uses the process as its context, so it is dropped if the process finishes and is
    // deleted within the 3000 ms first.
    QTimer::singleShot(kEndGraceMs, process, [process] { process->kill(); });
}

// Screen coordinates, because the helper's window is a separate top-level window placed on the
// screen.
QRect SignInPageProcess::coveredArea() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

void SignInPageProcess::oAuthWithURL(const std::string& url, const std::string& redirectURL,
                                     CompletionHandler completionHandler) {
    // A flow in progress is recognised by its stored handler.
    if (completionHandler_) {
        if (completionHandler) completionHandler(std::nullopt, std::nullopt);
        return;
    }
    completionHandler_ = std::move(completionHandler);
    loadingView_->start();

    signin::Request request;
    request.url = url;
    request.redirectURL = redirectURL;
    request.options = options_;
    const bool x11 = QGuiApplication::platformName() == "xcb";
    // A parent window is sent only on X11 (the "xcb" platform), where the helper can make its
    // window transient for it.
    if (x11 && window()) request.parentWindow = static_cast<unsigned long>(window()->winId());
    const QRect area = coveredArea();
    request.x = area.x(), request.y = area.y();
    // readGeometry rejects a width or height of 0, so a screen not yet laid out (0 × 0) is sent as
    // 1 × 1.
    request.width = std::max(1, area.width()), request.height = std::max(1, area.height());
    std::optional<std::string> lines = signin::formatRequest(request);
    if (!lines) {
        // Fails before any process exists, with code 2. Code 1 is kept for a helper that ends
        // without answering.
        finish(std::nullopt,
               ErrorRecord{
                   kSignInProcessErrorDomain, 2, "The sign-in request holds a line break", {}});
        return;
    }

    // Owned by the application rather than this screen: it must outlive the
    // screen long enough to be told to go and be reaped.
    auto* process = new QProcess(QCoreApplication::instance());
    process_ = process;
    // Its log lines join the player's (they hide the token as ours do).
    process->setReadChannel(QProcess::StandardOutput);
    // The helper's standard error goes straight to the player's, while standard output carries
    // only the replies.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::readyReadStandardOutput, this, [this] { readReplies(); });
    QObject::connect(process, &QProcess::finished, this, [this] { ended(); });
    QObject::connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // Only this error calls ended(), because a program that never started sends no finished
        // signal.
        if (e == QProcess::FailedToStart) ended();
    });
    const QString program = QString::fromStdString(programPath());
    log::info("sign-in: starting " + program.toStdString());
    process->start(program, QStringList());
    process->write(lines->data(), static_cast<qint64>(lines->size()));

    // When the screen sits inside a larger window, moving that window does not move the screen
    // relative to its parent. The window's own Move and Resize events are watched for that reason.
    if (window() && window() != this) {
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
}

void SignInPageProcess::readReplies() {
    // Only complete lines are read; a partial line waits for the next readyRead.
    while (process_ && process_->canReadLine()) {
        QByteArray line = process_->readLine();
        if (line.endsWith('\n')) line.chop(1);
        signin::Reply reply = signin::readReply(std::string_view(line.constData(), line.size()));
        switch (reply.kind) {
            case signin::Reply::Kind::Shown:
                // The page's own window, with its own wheel, is over this one.
                loadingView_->stop();
                break;
            case signin::Reply::Kind::Result:
                // Returns after the first answer, so later lines are not read. The handler check
                // keeps an answer from being delivered twice.
                if (completionHandler_) finish(reply.result, std::nullopt);
                return;
            case signin::Reply::Kind::Error:
                if (completionHandler_) finish(std::nullopt, reply.error);
                return;
            case signin::Reply::Kind::Unknown:
                log::warning("sign-in: the page's program said something unknown");
                break;
        }
    }
}

void SignInPageProcess::ended() {
    // Reads output still buffered, so an answer written just before the helper exits is used
    // before the no-answer error.
    if (process_) readReplies();
    if (!completionHandler_) return;
    ErrorRecord error{kSignInProcessErrorDomain, 1, "The sign-in page ended without an answer", {}};
    if (process_) {
        // The program path goes in userInfo, where the caller can see which program failed.
        error.userInfo["program"] = process_->program().toStdString();
        if (process_->error() == QProcess::FailedToStart) {
            error.description = "The sign-in page's program could not start";
        }
    }
    log::warning("sign-in: " + error.description);
    finish(std::nullopt, error);
}

void SignInPageProcess::sendGeometry() {
    // Geometry is written only while the helper runs; before that the request already carries the
    // position.
    if (!process_ || process_->state() != QProcess::Running) return;
    const QRect area = coveredArea();
    const std::string line = signin::formatGeometry(area.x(), area.y(), std::max(1, area.width()),
                                                    std::max(1, area.height()));
    process_->write(line.data(), static_cast<qint64>(line.size()));
}

void SignInPageProcess::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    loadingView_->centre();
    sendGeometry();
}

bool SignInPageProcess::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        sendGeometry();
    }
    // Events are only observed and passed on, never consumed.
    return SignInScreen::eventFilter(watched, event);
}

void SignInPageProcess::finish(const std::optional<std::string>& result,
                               const std::optional<ErrorRecord>& error) {
    CompletionHandler handler = std::move(completionHandler_);
    // Cleared before the call, so inProgress() is already false inside the handler and any later
    // reply finds no handler.
    completionHandler_ = nullptr;
    handler(result, error);
}

}  // namespace plastinka::access
