#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/MainScreen.h"
#include "core/Services.h"
#include "json/Value.h"
#include "platform/ErrorRecord.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
#include "platform/media/AudioSession.h"
#include "platform/media/NowPlaying.h"
#include "platform/ui/CoveredWidgets.h"
#include "player/PlaybackPlace.h"

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core
namespace plastinka::inline library {
class AddItemsViewController;
class AddPlayListViewController;
class DownloadsViewController;
class ListLoading;
class PlayListViewController;
class PlayListsViewController;
class SearchViewController;
class TracksListController;
}  // namespace plastinka::library
namespace plastinka::inline net {
class Reachability;
}  // namespace plastinka::net
namespace plastinka::inline platform::ui {
class ActivityIndicatorView;
class ImageButton;
class ImageView;
}  // namespace plastinka::platform::ui
namespace plastinka::inline player {
class SoundControlController;
}  // namespace plastinka::player
namespace plastinka::inline settings {
class SettingsViewController;
}  // namespace plastinka::settings
namespace plastinka::inline views {
class BadgeView;
}  // namespace plastinka::views

namespace plastinka::inline app {

class Shortcuts;
class VolumeSetting;
class WindowTitle;

// The main screen and the owner of every other screen: the top bar with the
// four section buttons, the corner image showing whether the network can be
// reached, the badge over the downloads button, the main track list and the
// player panel, and the seven section screens, made once and slid in from
// the right when their button is pressed. It loads the lists (from the
// service, or the downloaded ones when offline or asked for), follows the
// network, and turns the desktop's media keys and other players' sound into
// player actions.
//
// Made as the window's content (320 × 460); viewDidLoad() does the set-up
// and ends with the sign-in check.
class ViewController : public QWidget, public MainScreen, public AudioSessionDelegate {
  public:
    static constexpr double kOfflineSwitchSeconds = 2.0;
    static constexpr double kProfileErrorSeconds = 2.0;

    ViewController(Shared& shared, const Services& services, QWidget* parent = nullptr);
    ~ViewController() override;

    // When the hidden section screens are made: with the rest of the
    // screen, or by buildSectionScreens() (a program calls it once its
    // window has its first frame, which they are no part of).
    enum class SectionScreens { WithScreen, Later };

    void viewDidLoad(SectionScreens sectionScreens = SectionScreens::WithScreen);
    // Makes the section screens and what reaches them (the panel's resized
    // lists, the keys); once, later calls do nothing.
    void buildSectionScreens();

    // MainScreen.
    void checkAuth() override;
    void getMyMusic() override;
    void readLocalJSON() override;
    BadgeView* badge() const override { return badge_; }
    PlayerControl* soundController() const override;

    // Profile request after a completed sign-in, then list loading.
    void getMyProfile();
    // The user's recordings from the service, through the shared client.
    void readWebJSON();
    // Presents the sign-in page (the service refused the stored token).
    void refresh();

    // Section buttons (they act on touch-down).
    void searchButtonPress();
    void listButtonPress();
    void downloadsButtonPress();
    void settingsButtonPress();

    // Reachability changed: the corner image follows at once; a loss
    // switches to the downloaded list 2.0 s later, a return asks the
    // service at once.
    void handleNetworkChange();
    void bMethod() { getMyMusic(); }

    // A command from the desktop's media keys or player controls.
    void remoteControlReceivedWithEvent(const RemoteControlEvent& event);
    // The audio session's interruption callback (state 1 begins, 0 ends).
    void interruptionListener(std::uint32_t state);

    // AudioSessionDelegate: each only logs its name.
    void beginInterruption() override;
    void endInterruptionWithFlags(unsigned flags) override;
    void endInterruption() override;
    void inputIsAvailableChanged(bool available) override;

    // The seven section screens, made by makeSectionScreens (none before);
    // children of this view, which owns them.
    struct Screens {
        SettingsViewController* settings = nullptr;
        DownloadsViewController* downloads = nullptr;
        SearchViewController* search = nullptr;
        PlayListsViewController* playLists = nullptr;
        PlayListViewController* playList = nullptr;
        AddPlayListViewController* addPlayList = nullptr;
        AddItemsViewController* addItems = nullptr;
        // All seven, in the order they are made (none before that).
        std::array<QWidget*, 7> all() const;
    };
    const Screens& screens() const { return screens_; }

    // Parts, for tests and for the screens that reach them.
    TracksListController* list() const override { return list_.get(); }
    ui::ImageButton* corner_button() const { return cornerButton_; }
    ui::ImageButton* searchButton() const { return searchButton_; }
    ui::ImageButton* listButton() const { return listButton_; }
    ui::ImageButton* downloadsButton() const { return downloadsButton_; }
    ui::ImageButton* settingsButton() const { return settingsButton_; }
    Reachability* reachability() const { return reachability_.get(); }
    bool isReachable() const;

  private:
    // The desktop's media keys and another player's sound reach the player.
    void followMediaKeys();
    void startAudioSession();
    // Network changes reach handleNetworkChange.
    void followNetwork();
    void buildTopBar();
    void makeSectionScreens();
    // The downloads' progress and changes reach the downloads screen and
    // the rows of the list on screen.
    void followDownloads(DownloadsViewController& downloads);
    void makePlayerPanel();
    // The section screens' lists follow the panel's moves; the keys reach
    // the search screen.
    void connectSectionScreens();
    void setCornerImage(bool reachable);
    // The place in the settings file: taken up at start, kept at every
    // change the player reports and at quit.
    void restorePlace();
    void savePlace();
    // A list of the main screen loaded: a restored track waiting for Play
    // finds its row in it.
    void mainListLoaded();

    Shared& shared_;
    Services services_;
    Screens screens_;

    ui::ImageView* barImageView_ = nullptr;
    ui::ImageButton* cornerButton_ = nullptr;
    ui::ActivityIndicatorView* networkSpinner_ = nullptr;
    ui::ImageButton* searchButton_ = nullptr;
    ui::ImageButton* listButton_ = nullptr;
    ui::ImageButton* downloadsButton_ = nullptr;
    ui::ImageButton* settingsButton_ = nullptr;
    BadgeView* badge_ = nullptr;
    std::unique_ptr<TracksListController> list_;
    QWidget* soundControllerView_ = nullptr;
    PlayerControl* soundController_ = nullptr;
    SoundControlController* panel_ = nullptr;
    std::optional<PlaybackPlace> savedPlace_;

    std::unique_ptr<Reachability> reachability_;
    int networkObserver_ = 0;
    TimerHandle offlineTimer_;
    Lifetime lifetime_;
    std::unique_ptr<ListLoading> loading_;

    struct SignIn;
    std::unique_ptr<SignIn> signIn_;
    // What the section screens cover is out of the reader's and the Tab
    // key's reach; ends first, while the screens still stand.
    std::unique_ptr<ui::CoveredWidgets> covered_;

    // The window's title and keys (Space, Ctrl+F, Escape).
    std::unique_ptr<WindowTitle> windowTitle_;
    std::unique_ptr<Shortcuts> shortcuts_;
    bool sectionScreensBuilt_ = false;
    // The player's volume, kept in the settings file.
    std::unique_ptr<VolumeSetting> volumeSetting_;
};

}  // namespace plastinka::app
