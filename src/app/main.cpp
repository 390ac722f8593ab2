#include <malloc.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "DefaultSettings.h"
#include "access/ServiceApi.h"
#include "app/CommandLine.h"
#include "app/ViewController.h"
#include "core/AppDelegate.h"
#include "core/ServiceConfig.h"
#include "core/Services.h"
#include "library/LocalPlaylistStore.h"
#include "library/OfflineStore.h"
#include "net/NetworkLifetime.h"
#include "net/NotificationCenter.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/QtMainQueue.h"
#include "platform/RandomSource.h"
#include "platform/StartupTrace.h"
#include "platform/media/AudioSession.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/NowPlaying.h"
#include "platform/transport/NetworkThread.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "views/RnProgressHUD.h"

using namespace plastinka;

namespace {

// The longest the work kept back for the first frame waits for it: a window
// that never paints (minimised at start, say) still gets its network and its
// desktop controls.
constexpr std::chrono::seconds kLongestFirstFrameWait{3};

// Logs, once, that the window's first frame is on the screen and how long
// after the program began: start-up as the user sees it. The line comes
// when the paint that started it has been handed to the display; then what
// was kept back until the window was up (`afterFirstFrame`) runs.
class FirstFrameLog : public QObject {
  public:
    FirstFrameLog(std::chrono::steady_clock::time_point began,
                  std::function<void()> afterFirstFrame)
        : began_(began), afterFirstFrame_(std::move(afterFirstFrame)) {
        QTimer::singleShot(kLongestFirstFrameWait, this, [this] { runAfterFirstFrame(); });
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!logged_ && event->type() == QEvent::Paint) {
            logged_ = true;
            startup::mark("first paint");
            QTimer::singleShot(0, this, [this] {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - began_);
                log::info("window painted " + std::to_string(ms.count()) + " ms after start");
                runAfterFirstFrame();
            });
        }
        return false;
    }

  private:
    void runAfterFirstFrame() {
        if (afterFirstFrame_) std::exchange(afterFirstFrame_, nullptr)();
    }

    std::chrono::steady_clock::time_point began_;
    std::function<void()> afterFirstFrame_;
    bool logged_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Every thread the sound and network libraries start (a few per track)
    // would get a malloc arena of its own, and the arenas keep what they
    // once held: over 100 MB of resident memory in the first minutes of
    // listening. Two arenas serve a player's few busy threads.
    mallopt(M_ARENA_MAX, 2);
    startup::begin();
    // libcurl and the libraries it brings load on the network thread after
    // the first frame: loading them beside the window's own start would hold
    // the dynamic loader's lock while Qt loads its plugins. Requests made
    // before then wait for it.
    NetworkThread::deferLoading(kLongestFirstFrameWait);
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto line = CommandLine::parse(arguments, &error);
    if (!line) {
        std::fprintf(stderr, "plastinka: %s\n%s", error.c_str(), CommandLine::usage());
        return 2;
    }
    if (line->help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (line->version) {
        // PLASTINKA_VERSION is the project's version, set by cmake/Packaging.cmake.
        std::printf("plastinka %s\n", PLASTINKA_VERSION);
        return 0;
    }
    auto config = line->serviceConfig(&error);
    auto sink = AudioSink::parse(line->sink);
    if (!config || !sink) {
        std::fprintf(stderr, "plastinka: %s\n%s",
                     config ? ("unknown sink " + line->sink).c_str() : error.c_str(),
                     CommandLine::usage());
        return 2;
    }
    if (line->home) ::setenv("PLASTINKA_HOME", line->home->c_str(), 1);

    QApplication application(argc, argv);
    QApplication::setApplicationName("plastinka");
    startup::mark("application made");

    auto documents = files::documentsDirectory(&error);
    if (!documents) {
        log::error(error);
        std::fprintf(stderr, "plastinka: %s\n", error.c_str());
        return 1;
    }

    // A write of the settings, offline.json or a playlist cut short by a
    // killed process left its temporary file beside them; nothing reads it.
    files::removeAbandonedTemporaries(*documents);
    // Earlier versions kept the sign-in page's browser profile in
    // documents/web, where it counted as the user's space and clearing the
    // cache never freed it. It held no cookies (those lived in memory) and
    // the profile now lives in the cache directory: it goes.
    if (std::error_code failed; std::filesystem::is_directory(*documents / "web", failed)) {
        std::filesystem::remove_all(*documents / "web", failed);
        if (failed) log::warning("cannot remove the old web profile: " + failed.message());
    }

    // Start-up: the settings, the offline files' paths, the download tables.
    AppDelegate app(*documents, defaultSettingsFile());
    Shared& shared = app.shared();
    startup::mark("settings read");

    QtMainQueue mainQueue;
    NotificationCenter notifications;
    // The shared list client lives as long as the program.
    ServiceApi api(mainQueue, *config, nullptr, &notifications);

    AudioSettings audio;
    audio.sink = *sink;
    audio.caFile = config->caFile;
    MediaEngine mediaEngine(mainQueue, audio);
    AudioSession audioSession(mainQueue);
    // On the session bus after the first frame: connecting takes several
    // round trips to the bus. What the player sets before (a resumed track,
    // paused) is what the desktop reads once it is there.
    NowPlaying nowPlaying(mainQueue, {}, NowPlaying::Publish::Later);
    RandomSource random;
    ui::NetworkActivityIndicator networkIndicator;
    startup::mark("services made");

    // The window: 320 × 460 points of content, its size fixed.
    QWidget window;
    window.setWindowTitle("Plastinka");
    window.setFixedSize(320, 460);
    RnProgressHUD hud(mainQueue, &window, &networkIndicator);

    Services services;
    services.mainQueue = &mainQueue;
    services.notifications = &notifications;
    services.config = &*config;
    services.api = &api;
    services.random = &random;
    services.nowPlaying = &nowPlaying;
    services.audioSession = &audioSession;
    services.mediaEngine = &mediaEngine;
    services.hud = &hud;
    services.networkIndicator = &networkIndicator;
    LocalPlaylistStore playlists(shared);
    services.playlists = &playlists;
    OfflineStore offline(shared, services);
    services.offline = &offline;

    ViewController viewController(shared, services, &window);
    nowPlaying.setRaiseHandler([&window] {
        window.show();
        window.raise();
        window.activateWindow();
    });
    nowPlaying.setQuitHandler([] { QApplication::quit(); });
    // The screen tree is built before the window shows, so every part of
    // it shows with it; the hidden section screens come after the first
    // frame, which they are no part of.
    viewController.viewDidLoad(ViewController::SectionScreens::Later);
    startup::mark("screens built");
    // The main screen covers the whole window, so its paint is the frame's.
    FirstFrameLog firstFrame(began, [&nowPlaying, &viewController] {
        NetworkThread::shared().loadNow();
        nowPlaying.publish();
        startup::mark("desktop controls published");
        viewController.buildSectionScreens();
    });
    viewController.installEventFilter(&firstFrame);
    window.show();
    startup::mark("window shown");

    if (line->screenshot) {
        QTimer::singleShot(static_cast<int>(line->screenshotAfter * 1000), &window, [&] {
            if (window.grab().save(QString::fromStdString(*line->screenshot))) {
                log::info("screenshot saved: " + *line->screenshot);
            } else {
                log::error("cannot save screenshot " + *line->screenshot);
            }
        });
    }
    if (line->quitAfter) {
        QTimer::singleShot(static_cast<int>(*line->quitAfter * 1000), &application,
                           &QApplication::quit);
    }
    // Declared last, so it goes first on the way out: transfers still
    // running are stopped before anything their callbacks use is destroyed.
    NetworkLifetime network;
    return application.exec();
}
