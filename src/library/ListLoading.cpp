#include "library/ListLoading.h"

#include <QString>
#include <string>
#include <utility>

#include "access/ServiceAnswer.h"
#include "access/ServiceApi.h"
#include "core/CurrentList.h"
#include "core/Shared.h"
#include "library/LocalPlaylistStore.h"
#include "library/OfflineStore.h"
#include "platform/Log.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "views/RnProgressHUD.h"

namespace plastinka::inline library {

ListLoading::ListLoading(Shared& shared, const Services& services, std::function<bool()> reachable,
                         std::function<void()> recheckSignIn)
    : shared_(shared),
      services_(services),
      reachable_(std::move(reachable)),
      recheckSignIn_(std::move(recheckSignIn)) {}

void ListLoading::getMyMusic() {
    const ListMode mode = shared_.plMode;
    const bool reachable = reachable_ && reachable_();

    // The user's recordings, or the downloaded ones.
    if (mode != ListMode::LocalPlaylist) {
        if (!reachable || mode == ListMode::Downloaded) {
            readLocalJSON();
        } else {
            readWebJSON();
        }
    }
    // Only the load that follows the check carries its mark.
    reloadAfterRefusal_ = false;

    switch (mode) {
        case ListMode::FillingServiceAlbum:
            loadAlbumBeingFilled();
            break;
        case ListMode::FillingLocalPlaylist:
            loadPlaylistBeingFilled();
            break;
        case ListMode::LocalPlaylist:
            // A local playlist: its file is the list.
            loadPlaylistFile();
            shared_.audioGetJSON = shared_.tempAlbumArray;
            reloadCurrentList();
            break;
        default:
            break;
    }
}

void ListLoading::loadAlbumBeingFilled() {
    if (services_.hud) services_.hud->showWithStatus(QString(), true);
    if (!services_.api) return;
    services_.api->audioGetAlbum(shared_.plSomeId, shared_.user_id, shared_.access_token,
                                 ServiceApi::Client::Own,
                                 lifetime_.guard([this](const std::optional<json::Value>& answer) {
                                     const ServiceAnswer read = ServiceAnswer::read(answer);
                                     if (read.ok()) {
                                         shared_.tempAlbumArray = *read.response;
                                         reloadCurrentList();
                                     }
                                     // Whatever the answer, the spinner must not stay up.
                                     closeOverlay();
                                 }),
                                 lifetime_.guard([this](const ErrorRecord& error) {
                                     closeOverlay();
                                     log::info(failureLine(error));
                                 }));
}

void ListLoading::loadPlaylistBeingFilled() {
    // The downloaded list, with the playlist's members checked.
    shared_.audioGetJSON.reset();
    reloadCurrentList();
    readLocalJSON();
    if (services_.hud) services_.hud->showWithStatus(QString(), true);
    loadPlaylistFile();
    closeOverlay();
    reloadCurrentList();
}

void ListLoading::loadPlaylistFile() {
    if (services_.playlists && shared_.plSomeId) {
        services_.playlists->loadPlaylistContent(*shared_.plSomeId);
    } else {
        shared_.tempAlbumArray = json::Value::list(std::vector<json::Value>{});
    }
}

void ListLoading::readWebJSON() {
    // Held by both callbacks: a request that a newer one on the shared
    // client cancels answers neither, and its spinner count goes with them.
    auto activity = ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
    if (!services_.api) return;
    // This load follows the sign-in check that a refusal asked for: a
    // second refusal is not checked again, or a service that keeps refusing
    // would be asked without end.
    const bool afterRecheck = std::exchange(reloadAfterRefusal_, false);
    services_.api->audioGet(
        shared_.user_id, shared_.access_token,
        lifetime_.guard([this, activity, afterRecheck](const std::optional<json::Value>& answer) {
            activity->done();
            const ServiceAnswer read = ServiceAnswer::read(answer);
            if (read.ok()) {
                shared_.audioGetJSON = *read.response;
                reloadCurrentList();
                if (listLoaded_) listLoaded_();
            } else if (read.kind != ServiceAnswer::Kind::Error) {
                // Nothing to show: the list stays as it is.
                log::error("error: " + read.failure);
            } else {
                if (afterRecheck) {
                    // The list stays as it is; the message of the first
                    // refusal is still on screen.
                    log::info(
                        "audio.get refused again after the sign-in check, not asking again: " +
                        read.failure);
                } else {
                    if (services_.hud) {
                        services_.hud->show();
                        services_.hud->dismissWithError(
                            QString::fromStdString("Audio.get request error \n " + read.failure),
                            kListErrorSeconds);
                    }
                    reloadAfterRefusal_ = true;
                    if (recheckSignIn_) recheckSignIn_();
                }
            }
            closeOverlay();
        }),
        lifetime_.guard([this, activity](const ErrorRecord& error) {
            activity->done();
            log::info(failureLine(error));
            closeOverlay();
        }));
}

void ListLoading::readLocalJSON() {
    shared_.audioGetJSON = services_.offline->readOfflineList();
    reloadCurrentList();
    if (listLoaded_) listLoaded_();
}

void ListLoading::reloadCurrentList() {
    if (shared_.currentList) shared_.currentList->reloadData();
}

void ListLoading::closeOverlay() {
    // An overlay that closes by itself (the list's error, a success) keeps
    // its full time: a later answer must not cut it short.
    if (services_.hud && !services_.hud->hasPendingDismissal()) services_.hud->dismiss();
}

}  // namespace plastinka::library
