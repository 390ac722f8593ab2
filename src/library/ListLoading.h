#pragma once

#include <functional>
#include <utility>

#include "core/Services.h"
#include "platform/ErrorRecord.h"
#include "platform/Lifetime.h"

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core

namespace plastinka::inline library {

// Loads what the shared track list shows for the current list mode
// (Shared::plMode): the user's recordings from the service, or the
// downloaded ones when the network cannot be reached or they are asked for;
// the members of a service album or local playlist being filled; a local
// playlist's file. Answers land in Shared (audioGetJSON, tempAlbumArray) and
// the list on screen (Shared::currentList) is reloaded. No widgets: the
// overlay and the network spinner are services.
//
// A refusal of the user's recordings shows its message and asks for the
// sign-in check again, once: the load that follows that check is marked,
// and a refusal of it is logged and left alone, so that a service that keeps
// refusing is not asked without end.
class ListLoading {
  public:
    static constexpr double kListErrorSeconds = 3.0;

    // `reachable` says whether the network can be reached now;
    // `recheckSignIn` runs the sign-in check, which loads again on success.
    ListLoading(Shared& shared, const Services& services, std::function<bool()> reachable,
                std::function<void()> recheckSignIn);

    ListLoading(const ListLoading&) = delete;
    ListLoading& operator=(const ListLoading&) = delete;

    // The lists of the current mode.
    void getMyMusic();
    // The user's recordings from the service, through the shared client.
    void readWebJSON();
    // The downloaded recordings, as the offline store reads them.
    void readLocalJSON();

    // Called after the user's recordings or the downloaded ones became the
    // track array (Shared::audioGetJSON) and the list was reloaded.
    void setListLoadedObserver(std::function<void()> observer) {
        listLoaded_ = std::move(observer);
    }

    // The sign-in check ended without loading (refused, failed, offline):
    // the next load is one the user asked for, not the re-check's.
    void forgetRecheck() { reloadAfterRefusal_ = false; }

  private:
    // The members of the service album being filled, into tempAlbumArray.
    void loadAlbumBeingFilled();
    // The downloaded list, and the local playlist being filled into
    // tempAlbumArray.
    void loadPlaylistBeingFilled();
    // The local playlist's file (Shared::plSomeId) into tempAlbumArray.
    void loadPlaylistFile();
    void reloadCurrentList();
    // Hides the spinner overlay, unless it shows a message that closes by
    // itself: that keeps its full time.
    void closeOverlay();

    Shared& shared_;
    const Services services_;
    std::function<bool()> reachable_;
    std::function<void()> recheckSignIn_;
    std::function<void()> listLoaded_;
    bool reloadAfterRefusal_ = false;
    Lifetime lifetime_;
};

}  // namespace plastinka::library
