#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Database.h"
#include "LibraryIndex.h"
#include "Response.h"

namespace plastinka::service::subsonic {

// The library as the Subsonic API sees it: each account's recordings grouped
// into artists and albums by their tags, with play counts and stars. Kept in
// tables of its own beside the service's (the recordings stay the one list
// both faces read): subsonic_artists and subsonic_albums get ids once and keep
// them (rows are never removed, only hidden while empty), subsonic_tracks adds
// to each recording what the API shows of it.
//
// Files of the music folder are placed by the scan itself, with all their
// tags; recordings made any other way are placed on the next request that
// reads the catalogue, under their artist and an album of their own.
class Catalogue {
  public:
    explicit Catalogue(Database& db);

    void createSchema();

    // Called by the library scan inside its transaction for each new or
    // changed file (a recording the user deleted is left alone).
    static void placeLibraryFile(Connection& c, int64_t ownerId, int64_t aid,
                                 const LibraryFile& file);

    // Places recordings made since the last call; cheap when there are none.
    void catchUp();

    // Reading, always within one account. The objects are the API's own
    // (Child, AlbumID3, ArtistID3), ready to put into an answer.
    Json artists(int64_t owner);                                  // [ArtistID3], by name
    std::optional<Json> artist(int64_t owner, int64_t artistId);  // with its albums
    std::optional<Json> album(int64_t owner, int64_t albumId, bool withSongs);
    std::optional<Json> song(int64_t owner, int64_t aid);
    struct AlbumQuery {
        std::string type;
        int64_t size = 10, offset = 0;
        int64_t fromYear = 0, toYear = 0;
        std::string genre;
    };
    Json albumList(int64_t owner, const AlbumQuery& query);
    Json randomSongs(int64_t owner, int64_t size, const std::string& genre, int64_t fromYear,
                     int64_t toYear);
    Json genres(int64_t owner);
    struct SearchQuery {
        std::string text;  // empty: everything
        int64_t artistCount = 20, artistOffset = 0;
        int64_t albumCount = 20, albumOffset = 0;
        int64_t songCount = 20, songOffset = 0;
    };
    Json search(int64_t owner, const SearchQuery& query);
    // Songs of an album of the service's own API (a playlist), in its order.
    Json playlistSongs(int64_t owner, int64_t serviceAlbumId);
    // The aid whose picture stands for an album or artist; none when empty.
    std::optional<int64_t> coverTrackOfAlbum(int64_t owner, int64_t albumId);
    std::optional<int64_t> coverTrackOfArtist(int64_t owner, int64_t artistId);

    // The user's own marks. Each answers false when the id is not the account's.
    enum class Kind { Song, Album, Artist };
    bool setStarred(int64_t owner, Kind kind, int64_t id, bool starred);
    Json starred(int64_t owner);  // {"artist": [...], "album": [...], "song": [...]}
    bool recordPlay(int64_t owner, int64_t aid, int64_t whenSeconds);

  private:
    Database& db_;
    std::atomic<int64_t> placedUpTo_{-1};
};

}  // namespace plastinka::service::subsonic
