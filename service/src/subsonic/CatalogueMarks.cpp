// The user's own marks on the catalogue: stars and plays.
#include <chrono>

#include "Catalogue.h"
#include "CatalogueRows.h"
#include "Ids.h"

namespace plastinka::service::subsonic {

// The kind picks the table, and the owner condition means an id from another account changes
// nothing and returns false. Starring again replaces the time with now, and unstarring sets NULL.
bool Catalogue::setStarred(int64_t owner, Kind kind, int64_t id, bool starred) {
    catchUp();
    const char* sql =
        kind == Kind::Song
            ? "UPDATE subsonic_tracks SET starred_at = ? WHERE aid = ? AND owner_id = ?"
        : kind == Kind::Album ? "UPDATE subsonic_albums SET starred_at = ? WHERE album_id = ? AND "
                                "owner_id = ?"
                              : "UPDATE subsonic_artists SET starred_at = ? WHERE artist_id = ? "
                                "AND owner_id = ?";
    // Seconds since the epoch, the unit isoTime reads back.
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return db_.write([&](Connection& c) {
        auto s = c.prepare(sql);
        if (starred) {
            s.bind(1, now);
        } else {
            s.bindNull(1);
        }
        s.bind(2, id).bind(3, owner).run();
        // changes() counts the rows this UPDATE matched, which is zero when the id is not the
        // account's.
        return c.changes() > 0;
    });
}

Json Catalogue::starred(int64_t owner) {
    catchUp();
    return db_.read([&](Connection& c) {
        Json out = Json::object();
        Json artists = Json::array(), albums = Json::array(), songs = Json::array();
        // The most recent stars come first. A starred artist whose albums are all empty is still
        // listed, with albumCount 0.
        auto a = c.prepare(
            "SELECT ar.artist_id, ar.name, ar.starred_at, (SELECT count(*) FROM subsonic_albums a "
            "WHERE a.artist_id = ar.artist_id AND EXISTS (SELECT 1 FROM subsonic_tracks x WHERE "
            "x.album_id = a.album_id)) FROM subsonic_artists ar WHERE ar.owner_id = ? AND "
            "ar.starred_at IS NOT NULL ORDER BY ar.starred_at DESC, ar.artist_id");
        a.bind(1, owner);
        while (a.step()) {
            Json o = Json::object();
            o["id"] = makeId(kArtist, a.integer(0));
            o["name"] = a.text(1);
            o["coverArt"] = makeId(kArtist, a.integer(0));
            o["albumCount"] = a.integer(3);
            // starred_at cannot be NULL here, since the query keeps only starred artists.
            o["starred"] = rows::isoTime(a.integer(2));
            artists.push_back(std::move(o));
        }
        a.reset();
        std::vector<int64_t> ids;
        // This query has no emptiness test, so a starred album with no tracks is still listed and
        // kAlbumById gives it songCount 0.
        auto l = c.prepare(
            "SELECT album_id FROM subsonic_albums WHERE owner_id = ? AND starred_at IS NOT NULL "
            "ORDER BY starred_at DESC, album_id");
        l.bind(1, owner);
        while (l.step()) ids.push_back(l.integer(0));
        l.reset();
        auto one = c.prepare(rows::kAlbumById);
        for (int64_t id : ids) {
            one.bind(1, id).bind(2, owner);
            if (one.step()) albums.push_back(rows::album(one));
            one.reset();
        }
        // The columns follow the order of kSongColumns, since rows::song reads them by position.
        auto s = c.prepare(
            "SELECT t.aid, r.title, r.artist, t.duration, t.track, t.disc, t.year, t.genre, "
            "t.size, "
            "t.bitrate, l.extension, l.path, t.created, t.play_count, t.last_played, t.starred_at, "
            "t.album_id, al.name, t.artist_id FROM subsonic_tracks t JOIN recordings r ON r.aid = "
            "t.aid JOIN subsonic_albums al ON al.album_id = t.album_id LEFT JOIN library_files l "
            "ON l.aid = t.aid WHERE t.owner_id = ? AND t.starred_at IS NOT NULL ORDER BY "
            "t.starred_at DESC, t.aid");
        s.bind(1, owner);
        while (s.step()) songs.push_back(rows::song(s));
        out["artist"] = std::move(artists);
        out["album"] = std::move(albums);
        out["song"] = std::move(songs);
        return out;
    });
}

bool Catalogue::recordPlay(int64_t owner, int64_t aid, int64_t whenSeconds) {
    catchUp();
    return db_.write([&](Connection& c) {
        // play_count goes up by one. last_played keeps the later of the stored time and the given
        // one, with NULL taken as 0. If 1000 is stored and 900 arrives late, it stays at 1000.
        c.prepare(
             "UPDATE subsonic_tracks SET play_count = play_count + 1, last_played = max(coalesce("
             "last_played, 0), ?) WHERE aid = ? AND owner_id = ?")
            .bind(1, whenSeconds)
            .bind(2, aid)
            .bind(3, owner)
            .run();
        return c.changes() > 0;
    });
}

}  // namespace plastinka::service::subsonic
