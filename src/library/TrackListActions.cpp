/*
 * Carries out what a row of the shared track list does in each list mode, reading the mode, the
 * track array, the album id and the access token from Shared. Changes to a local playlist or
 * offline copy go straight to their stores. Changes at the service send one request through the
 * service API; each request holds a network activity that its success or failure callback ends.
 * Both callbacks are wrapped by lifetime_, which the destructor ends. A successful answer is
 * followed by a fresh view: the current list reloads, the main screen loads the user's music, or
 * the Reloads callbacks reopen an album or repeat a search.
 */
#include "library/TrackListActions.h"

#include <optional>

#include "access/ServiceAnswer.h"
#include "access/ServiceApi.h"
#include "core/CurrentList.h"
#include "core/MainScreen.h"
#include "core/PlayerControl.h"
#include "core/Shared.h"
#include "library/LocalPlaylistStore.h"
#include "library/OfflineStore.h"
#include "library/TrackFile.h"
#include "library/TrackRecord.h"
#include "platform/Log.h"
#include "platform/ui/NetworkActivity.h"

namespace plastinka::inline library {

namespace {

// A service answer counts only when it holds "response"; anything else is
// logged with what it held, a body that is not JSON included.
bool answered(const std::optional<json::Value>& answer) {
    // ServiceAnswer does the reading, and the failure is logged here, so callers that need only
    // success or failure test the result and nothing more.
    const ServiceAnswer read = ServiceAnswer::read(answer);
    if (!read.ok()) log::error("error: " + read.failure);
    return read.ok();
}

}  // namespace

TrackListActions::TrackListActions(Shared& shared, const Services& services)
    : shared_(shared), services_(services) {}

// Ended first, so a guarded callback that answers after the actions are gone finds the lifetime
// over instead of reaching a destroyed this.
TrackListActions::~TrackListActions() { lifetime_.end(); }

std::shared_ptr<ui::NetworkActivity> TrackListActions::startActivity() {
    return ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
}

// The activity is captured by shared pointer, so it stays alive until the failure callback ends
// it, even if no success callback ever runs.
auto TrackListActions::failure(std::shared_ptr<ui::NetworkActivity> activity) {
    return lifetime_.guard([activity](const ErrorRecord& error) {
        activity->done();
        log::info(failureLine(error));
    });
}

void TrackListActions::reloadCurrentList() {
    if (shared_.currentList) shared_.currentList->reloadData();
}

void TrackListActions::getMyMusic() {
    if (shared_.viewController) shared_.viewController->getMyMusic();
}

void TrackListActions::reopenAlbum(const std::string& albumId) {
    if (reloads_.reopenAlbum) reloads_.reopenAlbum(albumId);
}

void TrackListActions::repeatSearch() {
    if (reloads_.repeatSearch) reloads_.repeatSearch();
}

// The row is made current in every mode, before the mode decides what the button does.
void TrackListActions::addButtonPress(int row, PlayerControl* player) {
    if (shared_.currentList) shared_.currentList->setSelectedRow(row);
    const json::Value* record = trackAt(shared_.audioGetJSON, row);
    // A row beyond the list gives a null record: the local playlist adds nothing but still
    // reloads, the album sends nothing, and the download button is pressed regardless.
    switch (shared_.plMode) {
        case ListMode::FillingLocalPlaylist:
            if (record && services_.playlists) services_.playlists->appendPlaylistItem(*record);
            reloadCurrentList();
            return;
        case ListMode::FillingServiceAlbum:
            if (record && services_.api) moveIntoAlbumBeingFilled(*record);
            return;
        default:
            if (player) player->downloadButtonPress();
            return;
    }
}

void TrackListActions::moveIntoAlbumBeingFilled(const json::Value& record) {
    auto moving = startActivity();
    // The album is named by plSomeId and the record by its aid text; on success the album is
    // fetched again so its check marks include the new member.
    services_.api->audioMoveToAlbum(
        shared_.plSomeId, TrackRecord(record).aidText(), shared_.access_token,
        lifetime_.guard([this, moving](const std::optional<json::Value>& answer) {
            moving->done();
            if (answered(answer)) fetchAlbumBeingFilled();
        }),
        failure(moving));
}

void TrackListActions::fetchAlbumBeingFilled() {
    // The album's members decide which rows show their check mark.
    auto fetching = startActivity();
    services_.api->audioGetAlbum(
        shared_.plSomeId, shared_.user_id, shared_.access_token, ServiceApi::Client::Own,
        lifetime_.guard([this, fetching](const std::optional<json::Value>& members) {
            fetching->done();
            const ServiceAnswer read = ServiceAnswer::read(members);
            // Unlike answered, this needs the response itself, so ServiceAnswer is read here.
            if (!read.ok()) {
                log::error("error: " + read.failure);
                return;
            }
            // tempAlbumArray is replaced whole; the reload then marks each row checked or
            // unchecked by membership in it.
            shared_.tempAlbumArray = *read.response;
            reloadCurrentList();
        }),
        failure(fetching));
}

void TrackListActions::refreshSelector(bool mainList) {
    const ListMode mode = shared_.plMode;
    const std::string albumId = shared_.plSomeId.value_or(std::string());
    // Cases are tested in order: an open album or local playlist opens again, a filling mode goes
    // back to the user's music, a list not on the main screen repeats its search, and a main list
    // reopens the album id unless it shows own or downloaded recordings. E.g. mode Downloaded with
    // mainList false repeats the search; with mainList true it loads the user's music. An unset
    // plSomeId reopens "".
    if (mode == ListMode::ServiceAlbum || mode == ListMode::LocalPlaylist) {
        reopenAlbum(albumId);
    } else if (mode == ListMode::FillingServiceAlbum || mode == ListMode::FillingLocalPlaylist) {
        getMyMusic();
    } else if (!mainList) {
        repeatSearch();
    } else if (mode != ListMode::OwnRecordings && mode != ListMode::Downloaded) {
        reopenAlbum(albumId);
    } else {
        getMyMusic();
    }
}

bool TrackListActions::canEditRow(bool mainList) const {
    const ListMode mode = shared_.plMode;
    // Own and downloaded recordings can be deleted only on the main list; any album or local
    // playlist allows it; search results and the filling modes never do.
    return (mainList && (mode == ListMode::OwnRecordings || mode == ListMode::Downloaded)) ||
           mode == ListMode::ServiceAlbum || mode == ListMode::LocalPlaylist;
}

TrackListActions::Neighbours TrackListActions::reorderNeighbours(int from, int to,
                                                                 const std::string& targetAid) {
    // A move to the top or upward puts the record before the target; a move downward puts it
    // after. E.g. from 4 to 1 with target aid "77" gives after "0", before "77"; from 1 to 4 gives
    // after "77", before "0".
    if (to == 0 || to < from) return {"0", targetAid};
    return {targetAid, "0"};
}

void TrackListActions::moveRow(int from, int to) {
    switch (shared_.plMode) {
        case ListMode::ServiceAlbum: {
            // The neighbours come from the array as it still is: it changes only
            // when the album is fetched again.
            const json::Value* moved = trackAt(shared_.audioGetJSON, from);
            const json::Value* target = trackAt(shared_.audioGetJSON, to);
            if (!moved || !target || !services_.api) return;
            // A target without an aid sends an empty neighbour.
            Neighbours n = reorderNeighbours(from, to, TrackRecord(*target).aidText().value_or(""));
            auto activity = startActivity();
            services_.api->audioReorder(
                TrackRecord(*moved).aidText(), n.after, n.before, shared_.access_token,
                lifetime_.guard([this, activity](const std::optional<json::Value>& answer) {
                    activity->done();
                    // Reopening the album shows the rows in the service's new order.
                    if (answered(answer)) reopenAlbum(shared_.plSomeId.value_or(std::string()));
                }),
                failure(activity));
            return;
        }
        case ListMode::LocalPlaylist:
            // A local playlist reorders in its store; no request is sent.
            if (services_.playlists) services_.playlists->movePlaylistItem(from, to);
            return;
        default:
            return;
    }
}

void TrackListActions::deleteRow(int row, bool mainList) {
    const json::Value* record = trackAt(shared_.audioGetJSON, row);
    // A row beyond the list deletes nothing, in any mode.
    if (!record) return;
    switch (shared_.plMode) {
        case ListMode::ServiceAlbum:
            if (services_.api) moveOutOfAlbum(*record);
            return;
        case ListMode::LocalPlaylist:
            // An entry whose record has no aid is left in the playlist.
            if (auto aid = TrackRecord(*record).aidText(); services_.playlists && aid) {
                services_.playlists->removePlaylistItem(*aid);
            }
            return;
        case ListMode::OwnRecordings:
        case ListMode::Downloaded:
            deleteOwnRecording(*record, mainList);
            return;
        default:
            return;
    }
}

void TrackListActions::moveOutOfAlbum(const json::Value& record) {
    TrackRecord track(record);
    const auto aid = track.aidText();
    // Captured before the request, so the album reopened on success is the record's own, whatever
    // plSomeId holds by then; a record without an album reopens "(null)".
    const std::string albumText = track.albumText().value_or("(null)");
    auto activity = startActivity();
    // Album "0" takes every occurrence of the recording out of its album.
    std::string aids;
    // Each row with the same aid adds it once with a trailing comma, so duplicates leave together:
    // aid 5 shown twice sends "5,5,". A record without an aid sends "".
    for (const json::Value& other : shared_.audioGetJSON->asList()) {
        if (aid && TrackRecord(other).aidText() == aid) aids += *aid + ",";
    }
    services_.api->audioMoveToAlbum(
        "0", aids, shared_.access_token,
        lifetime_.guard([this, activity, albumText](const std::optional<json::Value>& answer) {
            activity->done();
            if (answered(answer)) reopenAlbum(albumText);
        }),
        failure(activity));
}

void TrackListActions::deleteOwnRecording(const json::Value& record, bool mainList) {
    TrackRecord track(record);
    const auto aid = track.aidText();
    const auto owner = track.ownerText();
    // Downloaded means its file exists (the player's own rule, read here).
    const bool local = aid && isTrackFileThere(shared_.documentsDirectory, *aid);
    if (shared_.plMode == ListMode::Downloaded) {
        // The downloaded list: only the file and its offline entry go; the
        // recording stays in the user's account. An entry whose file is
        // already gone is removed all the same, or it could never leave the
        // list.
        if (aid && services_.offline) {
            if (local) services_.offline->removeTrackFile(*aid);
            services_.offline->removeOfflineTrack(*aid);
        }
        getMyMusic();
        return;
    }
    // On other lists a downloaded copy goes first and the user's music reloads, before any
    // deletion at the service below.
    if (local && services_.offline) {
        services_.offline->removeTrackFile(*aid);
        services_.offline->removeOfflineTrack(*aid);
        getMyMusic();
    }
    // Only the main list deletes the recording at the service; elsewhere it loses just its local
    // file.
    if (!mainList || !services_.api) return;
    auto activity = startActivity();
    services_.api->audioDelete(
        aid, owner, shared_.access_token,
        lifetime_.guard([this, activity](const std::optional<json::Value>& answer) {
            activity->done();
            if (answered(answer)) getMyMusic();
        }),
        failure(activity));
}

}  // namespace plastinka::library
