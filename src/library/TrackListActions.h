#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Services.h"
#include "json/Value.h"
#include "platform/Lifetime.h"

namespace plastinka::inline core {
struct Shared;
class PlayerControl;
}  // namespace plastinka::core
namespace plastinka::inline platform::ui {
class NetworkActivity;
}  // namespace plastinka::platform::ui

namespace plastinka::inline library {

// What a row of the shared track list does in each list mode
// (Shared::plMode): its button, the pull to refresh, moving a row and
// deleting one. Rows are indexes into Shared::audioGetJSON. The rules and
// their requests live here, without widgets; the list on screen forwards its
// gestures. Around it: the list on screen (Shared::currentList) is reloaded,
// the user's list is loaded by the main screen (Shared::viewController), the
// player's download button is the PlayerControl handed in, and albums and
// searches are shown afresh through the Reloads set once.
class TrackListActions {
  public:
    TrackListActions(Shared& shared, const Services& services);
    ~TrackListActions();
    TrackListActions(const TrackListActions&) = delete;
    TrackListActions& operator=(const TrackListActions&) = delete;

    // What these actions ask of other screens to show records afresh, as the
    // main screen links them: the playlists screen opens an album or a local
    // playlist again (by the mode), after a pull or a change of its tracks;
    // the search screen runs its query again after a pull. One left unset
    // does nothing.
    struct Reloads {
        std::function<void(const std::string& albumId)> reopenAlbum = {};
        std::function<void()> repeatSearch = {};
    };
    void setReloads(Reloads reloads) { reloads_ = std::move(reloads); }

    // The row button of `row`, which becomes the current row: it adds the
    // record to the local playlist or the service album being filled, and
    // otherwise presses `player`'s download button.
    void addButtonPress(int row, PlayerControl* player);
    // The pull to refresh: shows the current list afresh from where it
    // lives. `mainList`: the list on screen is the main screen's.
    void refreshSelector(bool mainList);
    // Whether rows can be deleted in the current mode.
    bool canEditRow(bool mainList) const;
    // Moves row `from` to `to`: at the service for an album, in the file
    // for a local playlist.
    void moveRow(int from, int to);
    // Deletes `row`: out of the album or playlist, or the downloaded file,
    // or the recording at the service.
    void deleteRow(int row, bool mainList);

    // The neighbours a move from row `from` to row `to` sends to the service
    // ("after", "before"; "0" for no neighbour), with `targetAid` the aid of
    // the record now at `to`.
    struct Neighbours {
        std::string after;
        std::string before;
    };
    static Neighbours reorderNeighbours(int from, int to, const std::string& targetAid);

  private:
    // Shows the network activity indicator for one request; its callbacks
    // hold the result, so the count goes back even when the list goes first.
    std::shared_ptr<ui::NetworkActivity> startActivity();
    // The failure callback of a request that holds `activity`: logged.
    auto failure(std::shared_ptr<ui::NetworkActivity> activity);
    void moveIntoAlbumBeingFilled(const json::Value& record);
    void fetchAlbumBeingFilled();
    void moveOutOfAlbum(const json::Value& record);
    void deleteOwnRecording(const json::Value& record, bool mainList);
    void reloadCurrentList();
    void getMyMusic();
    void reopenAlbum(const std::string& albumId);
    void repeatSearch();

    Shared& shared_;
    const Services services_;
    Reloads reloads_;
    // Callbacks of requests still on their way check it: the list may go first.
    Lifetime lifetime_;
};

}  // namespace plastinka::library
