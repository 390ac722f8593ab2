#pragma once

namespace plastinka::inline library {
class TracksListController;
}  // namespace plastinka::library
namespace plastinka::inline views {
class BadgeView;
}  // namespace plastinka::views

namespace plastinka::inline core {

class PlayerControl;

// What the other screens ask of the main screen (ViewController), through
// Shared::viewController. The main screen sits above every other screen's
// folder, so they reach it only through this interface. Main thread only.
class MainScreen {
  public:
    virtual ~MainScreen() = default;

    // The sign-in check: shows the downloaded list at once, then asks the
    // service whether the stored token is still accepted; a refusal opens
    // the sign-in page, an acceptance loads the list for the current mode.
    // Sign-out runs it again.
    virtual void checkAuth() = 0;
    // Loads the lists of the current Shared::plMode (the service's list when
    // the network is reachable, else the downloaded one) and reloads
    // Shared::currentList.
    virtual void getMyMusic() = 0;
    // Shows the downloaded list as the offline store reads it.
    virtual void readLocalJSON() = 0;

    // The badge over the downloads button; the downloads screen sets its
    // text to the number of downloads and hides it when there are none.
    virtual BadgeView* badge() const = 0;
    // The player panel (the same object as Shared::controller).
    virtual PlayerControl* soundController() const = 0;
    // The main screen's own track list, which the playlists screen makes
    // current again when it is left after a playlist mode.
    virtual TracksListController* list() const = 0;
};

}  // namespace plastinka::core
