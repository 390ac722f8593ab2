#include "app/ViewController.h"

#include <QCoreApplication>
#include <QPalette>
#include <cstdio>
#include <utility>

#include "access/ServiceAnswer.h"
#include "access/ServiceApi.h"
#include "access/SignInFlow.h"
#include "app/Shortcuts.h"
#include "app/VolumeSetting.h"
#include "app/WindowTitle.h"
#include "core/AppDelegate.h"
#include "core/PlayerControl.h"
#include "core/Shared.h"
#include "images/SharedImages.h"
#include "library/AddItemsViewController.h"
#include "library/AddPlayListViewController.h"
#include "library/DownloadsViewController.h"
#include "library/ListLoading.h"
#include "library/LocalPlaylistStore.h"
#include "library/OfflineStore.h"
#include "library/PlayListViewController.h"
#include "library/PlayListsViewController.h"
#include "library/SearchViewController.h"
#include "library/TracksListController.h"
#include "net/NotificationCenter.h"
#include "net/Reachability.h"
#include "platform/Log.h"
#include "platform/StartupTrace.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "player/PanelGestures.h"
#include "player/SoundControlController.h"
#include "settings/SettingsViewController.h"
#include "views/BadgeView.h"
#include "views/RnProgressHUD.h"
#include "views/SectionScreen.h"

namespace plastinka::inline app {

struct ViewController::SignIn {
    // SIGN-IN (the sign-in flow, once built).
    std::unique_ptr<SignInFlow> flow;
};

ViewController::ViewController(Shared& shared, const Services& services, QWidget* parent)
    : QWidget(parent), shared_(shared), services_(services) {
    setGeometry(0, 0, 320, 460);
    loading_ = std::make_unique<ListLoading>(
        shared_, services_, [this] { return isReachable(); }, [this] { checkAuth(); });
    loading_->setListLoadedObserver([this] { mainListLoaded(); });
}

ViewController::~ViewController() {
    lifetime_.end();
    offlineTimer_.cancel();
    if (networkObserver_ && services_.notifications) {
        services_.notifications->removeObserver(networkObserver_);
    }
    if (services_.offline) {
        services_.offline->setProgressObserver({});
        services_.offline->setDownloadsChangedObserver({});
    }
    if (services_.nowPlaying) {
        services_.nowPlaying->setRemoteControlHandler({});
        services_.nowPlaying->setOtherPlayersHandler({});
    }
    if (services_.networkIndicator) services_.networkIndicator->setView(nullptr);
    if (shared_.viewController == this) shared_.viewController = nullptr;
    if (shared_.currentList == list_.get()) shared_.currentList = nullptr;
    // The panel goes with this screen; the lists must not reach it after.
    if (shared_.controller && shared_.controller == soundController_) shared_.controller = nullptr;
}

PlayerControl* ViewController::soundController() const { return soundController_; }

void ViewController::viewDidLoad(SectionScreens sectionScreens) {
    shared_.viewController = this;
    // 1. Playback was not running before any interruption.
    shared_.playMuteFlag = false;

    // 2. The desktop's media keys reach the screen through MPRIS.
    followMediaKeys();
    // 3. The audio session, with the interruption listener.
    startAudioSession();
    startup::mark("audio session ready");
    // 4. Follow the network.
    followNetwork();
    startup::mark("network followed");

    // 5. The screen and its top bar.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ui::playerBlue());
    setPalette(colours);
    buildTopBar();

    startup::mark("top bar built");

    // 6. The main list.
    list_ = std::make_unique<TracksListController>(shared_, services_, this);
    list_->tableView()->setGeometry(0, 46, 320, 350);
    list_->tableView()->setTag(0);

    startup::mark("main list built");

    // 7. The player panel, above everything else.
    makePlayerPanel();

    startup::mark("player panel built");

    // 8. The section screens, hidden until their buttons slide them in.
    if (sectionScreens == SectionScreens::WithScreen) buildSectionScreens();

    // 9. The list state at start.
    shared_.player = nullptr;
    shared_.shuffleMode = false;
    shared_.plMode = ListMode::OwnRecordings;
    shared_.plSomeId.reset();
    shared_.currentList = list_.get();
    // Where the user left off: the list, shuffle, and the track that waits
    // for its list.
    restorePlace();

    // 10. Is the stored token still good?
    checkAuth();
}

void ViewController::followMediaKeys() {
    if (services_.nowPlaying) {
        services_.nowPlaying->setRemoteControlHandler(
            [this](const RemoteControlEvent& event) { remoteControlReceivedWithEvent(event); });
        // Another desktop player starting to play is an interruption.
        AudioSession* session = services_.audioSession;
        services_.nowPlaying->setOtherPlayersHandler([session](bool anotherPlays) {
            if (session) {
                session->deliverInterruption(anotherPlays ? AudioSession::BeginInterruption
                                                          : AudioSession::EndInterruption);
            }
        });
    }
}

void ViewController::startAudioSession() {
    if (AudioSession* session = services_.audioSession) {
        AudioSession::Status status =
            session->initialize([this](std::uint32_t state) { interruptionListener(state); });
        if (status != AudioSession::kNoError) {
            std::printf("Error initializing audio session! %d\n", int(status));
        } else if ((status = session->setProperty(AudioSession::kCategoryProperty,
                                                  AudioSession::kCategoryMediaPlayback)) !=
                   AudioSession::kNoError) {
            std::printf("Error setting audio session category! %d\n", int(status));
        } else if ((status = session->setActive(true)) != AudioSession::kNoError) {
            std::printf("Error setting audio session active! %d\n", int(status));
        }
        std::fflush(stdout);
    }
}

void ViewController::followNetwork() {
    if (services_.notifications) {
        networkObserver_ = services_.notifications->addObserver(
            kReachabilityChangedNotification,
            [this](const Notification&) { handleNetworkChange(); });
        reachability_ = Reachability::reachabilityForInternetConnection(*services_.mainQueue,
                                                                        *services_.notifications);
        if (reachability_ && !reachability_->startNotifier()) {
            log::warning("network changes cannot be followed; the list follows only restarts");
        }
    }
}

void ViewController::buildTopBar() {
    barImageView_ = new ui::ImageView(artwork::image("tab_back.png"), this);
    barImageView_->setGeometry(0, 0, 320, 46);
    ui::setDecorative(barImageView_);

    cornerButton_ = new ui::ImageButton(artwork::corner_icon_air(), this);
    cornerButton_->setGeometry(0, 0, 71, 46);
    cornerButton_->setAccessibleName(QStringLiteral("Сеть"));
    // It only shows the network's state: no key reaches it.
    cornerButton_->setFocusPolicy(Qt::NoFocus);

    // The network activity indicator spins in the corner while requests run.
    networkSpinner_ = new ui::ActivityIndicatorView(ui::ActivityIndicatorView::Style::White, this);
    networkSpinner_->setGeometry(48, 13, 20, 20);
    networkSpinner_->setHidesWhenStopped(true);
    networkSpinner_->setAccessibleName(QStringLiteral("Загрузка"));
    if (services_.networkIndicator) services_.networkIndicator->setView(networkSpinner_);

    auto sectionButton = [this](int x, const char* image, const QString& name,
                                void (ViewController::*press)()) {
        auto* button = new ui::ImageButton(artwork::image(image), this);
        button->setGeometry(x, 0, 46, 46);
        button->setAccessibleName(name);
        button->setAction(ui::ImageButton::Trigger::TouchDown,
                          [this, press](ui::ImageButton&) { (this->*press)(); });
        return button;
    };
    searchButton_ = sectionButton(80, "top_button1.png", QStringLiteral("Поиск"),
                                  &ViewController::searchButtonPress);
    listButton_ = sectionButton(140, "top_button2.png", QStringLiteral("Плейлисты"),
                                &ViewController::listButtonPress);
    downloadsButton_ = sectionButton(200, "top_button3.png", QStringLiteral("Кэш"),
                                     &ViewController::downloadsButtonPress);
    settingsButton_ = sectionButton(260, "top_button4.png", QStringLiteral("Настройки"),
                                    &ViewController::settingsButtonPress);

    badge_ = new BadgeView(this);
    badge_->setGeometry(220, 0, 50, 26);
    badge_->setText(QStringLiteral("0"));
    badge_->setWidthMode(BadgeView::WidthOfText);
    badge_->setOutline(true);
    badge_->setOutlineColor(Qt::white);
    badge_->setBadgeColor(ui::playerBlue());
    badge_->hide();
}

std::array<QWidget*, 7> ViewController::Screens::all() const {
    return {settings, search, downloads, playLists, playList, addPlayList, addItems};
}

void ViewController::makeSectionScreens() {
    // Each screen is a 320 × 460 child of this view that hides itself off
    // to the right when made (SectionScreen), kept in screens_; they stack
    // in this order: settings, downloads, search, playlists, playlist
    // (waiting at x 480), new playlist, add items.
    auto* settings = new SettingsViewController(shared_, services_, this);
    settings->setNetworkChangeHandler([this] { handleNetworkChange(); });
    screens_.settings = settings;
    auto* search = new SearchViewController(shared_, services_, this);
    search->setMainList(list_.get());
    search->setNetworkReachable([this] { return isReachable(); });
    screens_.search = search;
    auto* downloads = new DownloadsViewController(shared_, services_, this);
    screens_.downloads = downloads;
    followDownloads(*downloads);
    screens_.playLists = new PlayListsViewController(shared_, services_, this);
    screens_.playList = new PlayListViewController(shared_, services_, this);
    screens_.addPlayList = new AddPlayListViewController(shared_, services_, this);
    screens_.addItems = new AddItemsViewController(shared_, services_, this);
    PlayListViewController* playlist = screens_.playList;
    screens_.playLists->setNeighbours(
        {.playlist = playlist,
         .setPlaylistTitle = [playlist](const QString& title) { playlist->setTitle(title); },
         .addItems = screens_.addItems,
         .addPlayList = screens_.addPlayList});
    screens_.addPlayList->setListsChangedHandler(
        [playlists = screens_.playLists] { playlists->getMyAlbums(); });
    // Every track list shows an album afresh through the playlists screen,
    // and found records through the search screen.
    const TracksListController::Reloads reloads{
        .reopenAlbum =
            [playlists = screens_.playLists](const std::string& albumId) {
                playlists->getAlbum(json::Value::string(albumId));
            },
        .repeatSearch = [search] { search->searchBarSearchButtonClicked(); }};
    for (TracksListController* list :
         {list_.get(), search->list(), playlist->list(), screens_.addItems->list()}) {
        list->setReloads(reloads);
    }
    // Each covers the whole window: what lies under one, the main list or
    // another screen, is neither read out nor reached by Tab.
    covered_ = std::make_unique<ui::CoveredWidgets>(this);
    for (QWidget* screen : screens_.all()) covered_->addScreen(screen);
}

void ViewController::followDownloads(DownloadsViewController& downloads) {
    OfflineStore* offline = services_.offline;
    if (!offline) return;
    // The downloads screen lists the running downloads; the list on screen
    // shows each row's download state, and its current row must stay current
    // without the list jumping.
    offline->setProgressObserver([&downloads] { downloads.update(); });
    offline->setDownloadsChangedObserver([this, &downloads](const OfflineStore::DownloadChange&) {
        if (CurrentList* list = shared_.currentList) {
            list->reloadData();
            if (shared_.controller && list->selectedRow()) {
                shared_.controller->updateSelectedCell(*list->selectedRow(), false);
            }
        }
        downloads.update();
    });
}

void ViewController::buildSectionScreens() {
    if (sectionScreensBuilt_ || !panel_) return;
    sectionScreensBuilt_ = true;
    makeSectionScreens();
    connectSectionScreens();
    startup::mark("section screens built");
}

void ViewController::makePlayerPanel() {
    // The panel sits over the bottom of the window (0, 396, 320, 120);
    // Shared::controller is it.
    auto* panel = new SoundControlController(shared_, services_, this);
    panel->setGeometry(0, 396, 320, 120);
    // The lists the panel's drag makes shorter and taller again: the main
    // list first (the others take its frame), then every section screen's.
    panel->addResizedView(list_->tableView());
    panel->setSessionDelegate(this);
    soundControllerView_ = panel;
    soundController_ = panel;
    panel_ = panel;
    panel->playback().setPlaceObserver([this] { savePlace(); });
    // Quitting keeps the position the track has reached.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, this,
                         [this] { savePlace(); });
    }
    if (soundController_) {
        list_->setSoundControl(soundController_);
        shared_.controller = soundController_;
    }
    // The window's title follows the track that plays; its keys reach the
    // player and the screens.
    windowTitle_ = WindowTitle::follow(panel->playback(), *window());
    if (shared_.app) {
        volumeSetting_ =
            VolumeSetting::follow(panel->playback(), *shared_.app, *services_.mainQueue);
    }
}

void ViewController::connectSectionScreens() {
    SoundControlController* panel = panel_;
    // Made after the panel, the screens go under it, as if made before.
    for (QWidget* screen : screens_.all()) {
        if (screen) screen->stackUnder(panel);
    }
    // The screens' lists are made for the panel as it starts (lowered). If
    // it has risen since, each takes what that move gave the lists there
    // then: the main list's frame, or its own frame shortened (the search
    // list's).
    const bool moved = panel->isRaised();
    const QRect mainFrame = list_->tableView()->geometry();
    auto follow = [&](QWidget* list, bool ownFrame) {
        if (moved && ownFrame) list->resize(list->width(), list->height() - panel::kListShift);
        if (moved && !ownFrame) list->setGeometry(mainFrame);
        panel->addResizedView(list, ownFrame);
    };
    if (SearchViewController* search = screens_.search) {
        follow(search->list()->tableView(), /*ownFrame=*/true);
    }
    if (PlayListsViewController* playlists = screens_.playLists) {
        follow(playlists->list(), false);
    }
    if (PlayListViewController* playlist = screens_.playList) {
        follow(playlist->list()->tableView(), false);
    }
    if (AddItemsViewController* addItems = screens_.addItems) {
        follow(addItems->list()->tableView(), false);
    }
    if (DownloadsViewController* downloads = screens_.downloads) {
        // Its table would reach under the lowered panel, hiding its last
        // rows for good; it ends at the panel's top like the main list.
        downloads->list()->setGeometry(mainFrame);
        panel->addResizedView(downloads->list());
    }
    // The panel stays above every section screen that comes in.
    for (QObject* child : children()) {
        if (auto* screen = dynamic_cast<SectionScreen*>(child)) screen->setKeptAbove(panel);
    }
    shortcuts_ = Shortcuts::forMainScreen(*window(), *this, shared_);
}

// Each section screen brings itself up to date as it comes in (see its
// willAppear): search runs the text left in its bar, the playlists ask for
// the albums again, the downloads and settings refresh. A button pressed
// before the screens were made (they are made after the first frame) makes
// them first.
void ViewController::searchButtonPress() {
    buildSectionScreens();
    if (screens_.search) screens_.search->present();
}

void ViewController::listButtonPress() {
    buildSectionScreens();
    if (screens_.playLists) screens_.playLists->present();
}

void ViewController::downloadsButtonPress() {
    buildSectionScreens();
    if (screens_.downloads) screens_.downloads->present();
}

void ViewController::settingsButtonPress() {
    buildSectionScreens();
    if (screens_.settings) screens_.settings->present();
}

void ViewController::setCornerImage(bool reachable) {
    cornerButton_->setImage(reachable ? artwork::corner_icon_air() : artwork::corner_icon());
}

bool ViewController::isReachable() const {
    return reachability_ && reachability_->currentReachabilityStatus() != NotReachable;
}

void ViewController::handleNetworkChange() {
    // The search screen, when it is up, searches again where it can now:
    // after the list loads, whose request its own cancels and whose rows
    // its own replace.
    SearchViewController* search = screens_.search;
    if (isReachable()) {
        offlineTimer_.cancel();
        getMyMusic();
        if (search) search->networkChanged();
        setCornerImage(true);
    } else {
        // The list waits a moment: a short drop of the network must not
        // replace what the user is looking at.
        offlineTimer_.cancel();
        offlineTimer_ =
            services_.mainQueue->after(kOfflineSwitchSeconds, lifetime_.guard([this, search] {
                bMethod();
                if (search) search->networkChanged();
            }));
        setCornerImage(false);
    }
}

void ViewController::remoteControlReceivedWithEvent(const RemoteControlEvent& event) {
    log::info("UIEventTypeRemoteControl: " + std::to_string(event.type) + " - " +
              std::to_string(event.subtype));
    if (event.type != RemoteControlEvent::kTypeRemoteControl) return;
    switch (event.subtype) {
        case RemoteControlPlay:
            if (shared_.player) {
                shared_.player->play();
            } else if (panel_ && panel_->playback().hasRestoredTrack()) {
                // The track kept from the last run starts where it was left.
                panel_->playButtonPress();
            }
            break;
        case RemoteControlPause:
        case RemoteControlStop:
            if (shared_.player) shared_.player->pause();
            break;
        case RemoteControlTogglePlayPause:
            if (soundController_) soundController_->playButtonPress();
            break;
        case RemoteControlNextTrack:
            if (soundController_) soundController_->forwardButtonPress();
            break;
        case RemoteControlPreviousTrack:
            if (soundController_) soundController_->backwardButtonPress();
            break;
        default:
            break;
    }
}

void ViewController::interruptionListener(std::uint32_t state) {
    if (state == AudioSession::BeginInterruption) {
        shared_.playMuteFlag = shared_.player && shared_.player->rate() != 0.0f;
        if (shared_.player) shared_.player->pause();
    } else if (state == AudioSession::EndInterruption) {
        if (services_.audioSession) {
            AudioSession::Status status = services_.audioSession->setActive(true);
            if (status != AudioSession::kNoError) {
                std::printf("Error setting audio session active! %d\n", int(status));
                std::fflush(stdout);
            }
        }
        if (shared_.playMuteFlag && shared_.player) shared_.player->play();
    }
}

void ViewController::beginInterruption() { log::info("beginInterruption"); }
void ViewController::endInterruptionWithFlags(unsigned) { log::info("endInterruptionWithFlags"); }
void ViewController::endInterruption() { log::info("endInterruption"); }
void ViewController::inputIsAvailableChanged(bool) { log::info("inputIsAvailableChanged"); }

void ViewController::refresh() {
    // SIGN-IN — present the sign-in page once.
    if (!signIn_) signIn_ = std::make_unique<SignIn>();
    if (!signIn_->flow) {
        SignInFlow::Hooks hooks;
        AppDelegate* app = shared_.app;
        hooks.setSettingValue = [app](const std::string& key, const std::string& value) {
            if (app) app->setSettingValue(key, value);
        };
        hooks.writeSettingFile = [app] { return app && app->writeSettingFile(); };
        hooks.getMyProfile = [this] { getMyProfile(); };
        signIn_->flow = std::make_unique<SignInFlow>(
            shared_, *services_.mainQueue,
            services_.config ? *services_.config : ServiceConfig::defaults(), this,
            std::move(hooks));
    }
    signIn_->flow->refresh();
    // END SIGN-IN
}

void ViewController::checkAuth() {
    // 1. The downloaded recordings show at once.
    readLocalJSON();

    // 2. The stored sign-in.
    if (shared_.app) {
        shared_.access_token = shared_.app->getSettingValue("access_token");
        shared_.user_id = shared_.app->getSettingValue("user_id");
    }
    if (shared_.access_token && *shared_.access_token != "***") {
        log::setSecret(*shared_.access_token);
    }

    // 3. Without a network, the downloaded list is all there is.
    std::unique_ptr<Reachability> probe;
    if (services_.notifications) {
        probe = Reachability::reachabilityForInternetConnection(*services_.mainQueue,
                                                                *services_.notifications);
    }
    if (!probe || probe->currentReachabilityStatus() == NotReachable) {
        loading_->forgetRecheck();
        setCornerImage(false);
        getMyMusic();
        return;
    }
    if (!services_.api) {
        loading_->forgetRecheck();
        return;
    }

    // 4. Does the service still accept the token?
    services_.api->getProfiles(shared_.user_id, shared_.access_token,
                               lifetime_.guard([this](const std::optional<json::Value>& answer) {
                                   const ServiceAnswer read = ServiceAnswer::read(answer);
                                   if (read.kind == ServiceAnswer::Kind::Error) {
                                       loading_->forgetRecheck();
                                       log::info("error: " + read.failure);
                                       refresh();
                                   } else {
                                       getMyMusic();
                                   }
                               }),
                               lifetime_.guard([this](const ErrorRecord& error) {
                                   loading_->forgetRecheck();
                                   // The downloaded list of step 1 stays.
                                   log::info(failureLine(error));
                               }));
}

void ViewController::getMyProfile() {
    if (services_.api) {
        services_.api->getProfiles(
            shared_.user_id, shared_.access_token, [](const std::optional<json::Value>&) {},
            lifetime_.guard([this](const ErrorRecord& error) {
                log::info(failureLine(error));
                if (services_.hud) {
                    services_.hud->show();
                    services_.hud->dismissWithError(QStringLiteral("Autorization error"),
                                                    kProfileErrorSeconds);
                }
            }));
    }
    getMyMusic();
}

void ViewController::getMyMusic() { loading_->getMyMusic(); }

void ViewController::readWebJSON() { loading_->readWebJSON(); }

void ViewController::readLocalJSON() { loading_->readLocalJSON(); }

void ViewController::restorePlace() {
    if (!shared_.app || !panel_) return;
    AppDelegate* app = shared_.app;
    const PlaybackPlace place =
        PlaybackPlace::read([app](const std::string& key) { return app->getSettingValue(key); });
    shared_.plMode = place.listMode;
    panel_->playback().restorePlace(place);
    savedPlace_ = place;
}

void ViewController::savePlace() {
    if (!shared_.app || !panel_) return;
    const PlaybackPlace place = panel_->playback().place();
    // A pause right after a seek to the same second changes nothing.
    if (savedPlace_ == place) return;
    AppDelegate* app = shared_.app;
    place.write([app](const std::string& key, const std::string& value) {
        app->setSettingValue(key, value);
    });
    if (app->writeSettingFile()) savedPlace_ = place;
}

void ViewController::mainListLoaded() {
    if (!panel_ || shared_.currentList != list_.get()) return;
    if (shared_.plMode != ListMode::OwnRecordings && shared_.plMode != ListMode::Downloaded) return;
    panel_->playback().listLoaded();
}

}  // namespace plastinka::app
