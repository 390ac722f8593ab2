// Playlists are the albums of the service's own API: one list of the
// account's, shown to both faces. A recording belongs to at most one album
// there, so adding a song to a playlist takes it out of the one it was in.
#include <chrono>

#include "Call.h"
#include "CatalogueRows.h"
#include "Context.h"
#include "Ids.h"

namespace plastinka::service::subsonic {
namespace {

// The limit counts bytes, not characters. A name of 150 two-byte Cyrillic letters already reaches
// it.
constexpr size_t kMaxNameBytes = 300;

// Maps a Store outcome to an API error: NotFound gives 70 and Forbidden gives 50. Any other
// outcome passes without an error.
void check(Outcome outcome) {
    if (outcome == Outcome::NotFound)
        throw ApiError{errors::kNotFound, "Playlist or song not found"};
    if (outcome == Outcome::Forbidden) {
        throw ApiError{errors::kNotAuthorized, "Not the user's playlist or song"};
    }
}

// One query serves both uses. With albumId 0, the "? = 0" test matches every album of the caller,
// and an array is returned, which may be empty. Otherwise only that album is matched, and only if
// the caller owns it; the result is its single object, or nullopt. The LEFT JOIN with coalesce
// keeps empty albums, giving them a count of 0 and a duration of 0.
std::optional<Json> playlist(Call& call, int64_t albumId) {
    auto found = call.ctx.db.read([&](Connection& c) -> std::optional<Json> {
        auto s = c.prepare(
            "SELECT a.album_id, a.title, count(r.aid), coalesce(sum(r.duration), 0) FROM albums a "
            "LEFT JOIN recordings r ON r.album_id = a.album_id WHERE a.owner_id = ? AND "
            "(? = 0 OR a.album_id = ?) GROUP BY a.album_id ORDER BY a.album_id");
        s.bind(1, call.caller.userId).bind(2, albumId).bind(3, albumId);
        Json list = Json::array();
        // Their times are not kept: "now" makes a syncing client look again.
        const std::string now =
            rows::isoTime(std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
        while (s.step()) {
            // coverArt repeats the playlist id, so getCoverArt resolves it through its playlist
            // branch to the first song's picture.
            list.push_back(Json{{"id", makeId(kPlaylist, s.integer(0))},
                                {"name", s.text(1)},
                                {"owner", call.caller.login},
                                {"public", false},
                                {"songCount", s.integer(2)},
                                {"duration", s.integer(3)},
                                {"created", now},
                                {"changed", now},
                                {"coverArt", makeId(kPlaylist, s.integer(0))}});
        }
        if (albumId == 0) return list;
        if (list.empty()) return std::nullopt;
        return list[0];
    });
    return found;
}

// Every value of the key is parsed before anything changes, so one bad song id fails the whole
// call with error 70. An absent key gives an empty list.
std::vector<int64_t> songIds(Call& call, const char* key) {
    std::vector<int64_t> aids;
    for (const std::string& text : call.all(key)) {
        const auto aid = parseId(text, kSong);
        if (!aid) throw ApiError{errors::kNotFound, "Song not found"};
        aids.push_back(*aid);
    }
    return aids;
}

// Returns the playlist's song ids in the order playlistSongs lists them. The indices given to
// updatePlaylist are positions in this order.
std::vector<int64_t> members(Call& call, int64_t albumId) {
    std::vector<int64_t> aids;
    for (const Json& song : call.ctx.catalogue.playlistSongs(call.caller.userId, albumId)) {
        aids.push_back(*parseId(song["id"].get<std::string>(), kSong));
    }
    return aids;
}

std::string checkedName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) {
        throw ApiError{errors::kGeneric, "A playlist name is 1 to 300 bytes"};
    }
    return name;
}

// The playlist header and its entries are read separately, and the entries are attached under
// "entry".
void answerWithEntries(Call& call, int64_t albumId) {
    auto list = playlist(call, albumId);
    if (!list) throw ApiError{errors::kNotFound, "Playlist not found"};
    (*list)["entry"] = call.ctx.catalogue.playlistSongs(call.caller.userId, albumId);
    call.body["playlist"] = std::move(*list);
}

}  // namespace

// A username is accepted only when it equals the caller's own login. With albumId 0, playlist
// returns a value even when the caller has no albums, so the dereference has a value to read.
void getPlaylists(Call& call) {
    if (const auto user = call.optional("username"); user && *user != call.caller.login) {
        throw ApiError{errors::kNotAuthorized, "User is not authorized to see other users"};
    }
    call.body["playlists"] = Json{{"playlist", *playlist(call, 0)}};
}

void getPlaylist(Call& call) { answerWithEntries(call, call.id("id", kPlaylist)); }

// With playlistId, an existing playlist is checked, optionally renamed, emptied, and then refilled
// with the given songs. Without it, a new album is made from the required name. If moving the
// songs in fails for a newly made album, that album is deleted before the error is raised, so a
// failed create leaves no empty playlist behind.
void createPlaylist(Call& call) {
    const auto aids = songIds(call, "songId");
    Store& store = call.ctx.store;
    int64_t albumId = 0;
    if (call.optional("playlistId")) {
        // An existing playlist's songs are replaced by the ones given.
        albumId = call.id("playlistId", kPlaylist);
        if (!playlist(call, albumId)) throw ApiError{errors::kNotFound, "Playlist not found"};
        if (const auto name = call.optional("name"))
            check(store.renameAlbum(call.caller.userId, albumId, checkedName(*name)));
        // Moving the current members to album 0 takes them out of the playlist before the new set
        // is moved in.
        check(store.moveToAlbum(call.caller.userId, 0, members(call, albumId)));
    } else {
        albumId = store.addAlbum(call.caller.userId, checkedName(call.required("name")));
    }
    const Outcome moved = store.moveToAlbum(call.caller.userId, albumId, aids);
    if (moved != Outcome::Done && !call.optional("playlistId"))
        store.deleteAlbum(call.caller.userId, albumId);
    check(moved);
    answerWithEntries(call, albumId);
}

// All input is checked before any change. Indices refer to a snapshot of the members taken once,
// so for [a, b, c] the indices 0 and 2 remove a and c. Removals are applied before additions, so a
// song both removed and added ends up in the playlist.
void updatePlaylist(Call& call) {
    const int64_t albumId = call.id("playlistId", kPlaylist);
    if (!playlist(call, albumId)) throw ApiError{errors::kNotFound, "Playlist not found"};
    Store& store = call.ctx.store;
    const auto adding = songIds(call, "songIdToAdd");
    const std::vector<int64_t> current = members(call, albumId);
    std::vector<int64_t> removing;
    for (const std::string& text : call.all("songIndexToRemove")) {
        int64_t index = -1;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
        // Each index must be a whole decimal number from 0 up to the member count minus one.
        // Anything else is refused with error 0.
        if (ec != std::errc() || end != text.data() + text.size() || index < 0 ||
            index >= static_cast<int64_t>(current.size())) {
            throw ApiError{errors::kGeneric, "songIndexToRemove is not an index of the playlist"};
        }
        removing.push_back(current[static_cast<size_t>(index)]);
    }
    if (const auto name = call.optional("name")) {
        check(store.renameAlbum(call.caller.userId, albumId, checkedName(*name)));
    }
    if (!removing.empty()) check(store.moveToAlbum(call.caller.userId, 0, removing));
    if (!adding.empty()) check(store.moveToAlbum(call.caller.userId, albumId, adding));
}

void deletePlaylist(Call& call) {
    // Whether the id exists and whose it is are decided by Store::deleteAlbum, and its outcome is
    // mapped to an error by check.
    check(call.ctx.store.deleteAlbum(call.caller.userId, call.id("id", kPlaylist)));
}

}  // namespace plastinka::service::subsonic
