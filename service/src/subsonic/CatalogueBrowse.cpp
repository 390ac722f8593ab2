// Reading the catalogue: artists, albums, songs, lists and search.
#include <mutex>
#include <set>

#include "Catalogue.h"
#include "CatalogueRows.h"
#include "Ids.h"
#include "Utf8.h"

namespace plastinka::service::subsonic {
namespace {

using rows::kSongColumns;
using rows::kSongFrom;

// Albums with at least one track: emptied albums keep their ids but are
// not shown.
constexpr const char* kNotEmpty =
    " EXISTS (SELECT 1 FROM subsonic_tracks x WHERE x.album_id = a.album_id) ";

// Expects the columns artist_id, name, starred_at and album count in that order, as every artist
// query here selects them. The artist's id also serves as its coverArt id, and starred is left out
// while starred_at is NULL.
Json artistObject(const Statement& s) {
    Json o = Json::object();
    o["id"] = makeId(kArtist, s.integer(0));
    o["name"] = s.text(1);
    o["coverArt"] = makeId(kArtist, s.integer(0));
    o["albumCount"] = s.integer(3);
    if (!s.isNull(2)) o["starred"] = rows::isoTime(s.integer(2));
    return o;
}

// Keeps the order of the given ids, so the order chosen by the caller's query survives. An id that
// does not match the owner gives no row and is skipped. One statement is rebound and reset for
// each id.
Json albumsById(Connection& c, int64_t owner, const std::vector<int64_t>& ids) {
    Json out = Json::array();
    auto s = c.prepare(rows::kAlbumById);
    for (int64_t id : ids) {
        s.bind(1, id).bind(2, owner);
        if (s.step()) out.push_back(rows::album(s));
        s.reset();
    }
    return out;
}

// For example, songSql("t.aid = ?", "t.aid") gives "SELECT <song columns> FROM subsonic_tracks t
// ... WHERE t.aid = ? ORDER BY t.aid".
std::string songSql(const std::string& where, const std::string& order) {
    return std::string("SELECT ") + kSongColumns + kSongFrom + "WHERE " + where + " ORDER BY " +
           order;
}

// The statement cache keys on the text's address: texts made at run time
// live here for the life of the process, one per distinct query.
const char* keep(const std::string& sql) {
    static std::mutex mutex;
    static std::set<std::string> texts;
    std::lock_guard<std::mutex> lock(mutex);
    // The mutex guards the set against queries being built at the same time. Set nodes never move,
    // so the returned pointer stays valid after later inserts, and an equal text gets the first
    // copy's address.
    return texts.insert(sql).first->c_str();
}

}  // namespace

Json Catalogue::artists(int64_t owner) {
    // Each reader calls catchUp first, so recordings made since the last call are placed before
    // anything is counted.
    catchUp();
    return db_.read([&](Connection& c) {
        Json out = Json::array();
        // Walked in name order on the index, each artist's albums counted on
        // theirs: no grouping or sorting of the whole table.
        auto s = c.prepare(
            "SELECT * FROM (SELECT ar.artist_id, ar.name, ar.starred_at, (SELECT count(*) FROM "
            "subsonic_albums a WHERE a.artist_id = ar.artist_id AND EXISTS (SELECT 1 FROM "
            "subsonic_tracks x WHERE x.album_id = a.album_id)) AS albums FROM subsonic_artists ar "
            "WHERE ar.owner_id = ? ORDER BY ar.folded) WHERE albums > 0");
        // The outer filter drops artists whose albums are all empty, while their rows and ids
        // stay.
        s.bind(1, owner);
        while (s.step()) out.push_back(artistObject(s));
        return out;
    });
}

std::optional<Json> Catalogue::artist(int64_t owner, int64_t artistId) {
    catchUp();
    return db_.read([&](Connection& c) -> std::optional<Json> {
        auto s = c.prepare(
            "SELECT ar.artist_id, ar.name, ar.starred_at, (SELECT count(*) FROM subsonic_albums a "
            "WHERE a.artist_id = ar.artist_id AND EXISTS (SELECT 1 FROM subsonic_tracks x WHERE "
            "x.album_id = a.album_id)) FROM subsonic_artists ar WHERE ar.artist_id = ? AND "
            "ar.owner_id = ?");
        s.bind(1, artistId).bind(2, owner);
        // Because of the owner condition, another account's artist id reads as not found.
        if (!s.step()) return std::nullopt;
        Json o = artistObject(s);
        s.reset();
        std::vector<int64_t> ids;
        // Albums are listed by year and then by name, so they read oldest first; empty albums are
        // left out as elsewhere.
        auto albums = c.prepare(
            "SELECT a.album_id FROM subsonic_albums a WHERE a.artist_id = ? AND EXISTS (SELECT 1 "
            "FROM subsonic_tracks x WHERE x.album_id = a.album_id) ORDER BY a.year, a.folded");
        albums.bind(1, artistId);
        while (albums.step()) ids.push_back(albums.integer(0));
        albums.reset();
        // The album objects come from kAlbumById, so they match those of getAlbum and the lists.
        o["album"] = albumsById(c, owner, ids);
        return o;
    });
}

std::optional<Json> Catalogue::album(int64_t owner, int64_t albumId, bool withSongs) {
    catchUp();
    return db_.read([&](Connection& c) -> std::optional<Json> {
        auto s = c.prepare(rows::kAlbumById);
        // kAlbumById groups over a LEFT JOIN, so an album with no tracks still gives a row with
        // songCount 0. The owner bind makes another account's album read as none.
        s.bind(1, albumId).bind(2, owner);
        if (!s.step()) return std::nullopt;
        Json o = rows::album(s);
        s.reset();
        if (withSongs) {
            Json songs = Json::array();
            // Songs are ordered by disc and then track, with title and aid breaking ties, so
            // tracks without numbers fall back to title order.
            auto t = c.prepare(keep(songSql("t.album_id = ?", "t.disc, t.track, r.title, t.aid")));
            t.bind(1, albumId);
            while (t.step()) songs.push_back(rows::song(t));
            o["song"] = std::move(songs);
        }
        return o;
    });
}

std::optional<Json> Catalogue::song(int64_t owner, int64_t aid) {
    catchUp();
    return db_.read([&](Connection& c) -> std::optional<Json> {
        // The owner condition makes another account's recording read as none.
        auto s = c.prepare(keep(songSql("t.aid = ? AND t.owner_id = ?", "t.aid")));
        s.bind(1, aid).bind(2, owner);
        if (!s.step()) return std::nullopt;
        return rows::song(s);
    });
}

Json Catalogue::albumList(int64_t owner, const AlbumQuery& q) {
    catchUp();
    const std::string base = std::string("SELECT a.album_id FROM subsonic_albums a ");
    std::string sql;
    const std::string page = " LIMIT ? OFFSET ?";
    // 0 binds only the owner and the page, 1 adds the genre, and 2 adds two year bounds.
    int extra = 0;  // parameters bound between the owner and the page
    if (q.type == "random") {
        sql = base + "WHERE a.owner_id = ? AND" + kNotEmpty + "ORDER BY random()" + page;
    } else if (q.type == "newest") {
        sql = base + "WHERE a.owner_id = ? AND" + kNotEmpty +
              "ORDER BY a.created DESC, a.album_id DESC" + page;
    } else if (q.type == "alphabeticalByName") {
        sql =
            base + "WHERE a.owner_id = ? AND" + kNotEmpty + "ORDER BY a.folded, a.album_id" + page;
    } else if (q.type == "alphabeticalByArtist") {
        // Artists in name order, each one's albums in name order: both walked
        // on their indexes, so a page costs its own rows and not a sort of
        // every album.
        sql = std::string(
                  "SELECT a.album_id FROM subsonic_artists ar JOIN subsonic_albums a ON "
                  "a.artist_id = ar.artist_id WHERE ar.owner_id = ? AND") +
              kNotEmpty + "ORDER BY ar.folded, a.folded" + page;
    } else if (q.type == "frequent" || q.type == "recent") {
        // Both types read play data from tracks, so only albums with at least one played track
        // appear. A played track is itself a member of its album, so no emptiness test is needed.
        sql = std::string(
                  "SELECT t.album_id FROM subsonic_tracks t WHERE t.owner_id = ? AND "
                  "t.play_count > 0 GROUP BY t.album_id ORDER BY ") +
              (q.type == "frequent" ? "sum(t.play_count) DESC, max(t.last_played) DESC"
                                    : "max(t.last_played) DESC") +
              ", t.album_id" + page;
    } else if (q.type == "starred") {
        // The most recently starred albums come first, with the album id breaking equal times.
        sql = base + "WHERE a.owner_id = ? AND a.starred_at IS NOT NULL AND" + kNotEmpty +
              "ORDER BY a.starred_at DESC, a.album_id" + page;
    } else if (q.type == "byYear") {
        // Either order of bounds is accepted: fromYear 2010 and toYear 1990 list 2010 down to
        // 1990.
        const bool descending = q.fromYear > q.toYear;
        sql = base + "WHERE a.owner_id = ? AND a.year BETWEEN ? AND ? AND" + kNotEmpty +
              "ORDER BY a.year" + (descending ? " DESC" : "") + ", a.folded" + page;
        extra = 2;
    } else if (q.type == "byGenre") {
        // An album appears when any one of its tracks has the genre, and DISTINCT lists it once.
        sql =
            "SELECT DISTINCT t.album_id FROM subsonic_tracks t JOIN subsonic_albums a ON "
            "a.album_id = t.album_id WHERE t.owner_id = ? AND t.genre = ? ORDER BY a.folded, "
            "t.album_id" +
            page;
        extra = 1;
    } else if (q.type == "highest") {
        // The answer is an empty list, returned without opening the database.
        return Json::array();  // no ratings are kept
    } else {
        // Any other type is refused with error 0 before any query runs.
        throw ApiError{errors::kGeneric, "Unknown list type '" + q.type + "'"};
    }
    return db_.read([&](Connection& c) {
        auto s = c.prepare(keep(sql));
        int index = 1;
        s.bind(index++, owner);
        if (extra == 2) {
            // BETWEEN needs the lower bound first, so min and max order the years whatever the
            // client sent.
            s.bind(index, std::min(q.fromYear, q.toYear));
            s.bind(index + 1, std::max(q.fromYear, q.toYear));
            index += 2;
        } else if (extra == 1) {
            s.bind(index++, q.genre);
        }
        // The page binds last, at an index that depends on extra. For byYear the owner is 1, the
        // years are 2 and 3, the size is 4 and the offset is 5.
        s.bind(index, q.size);
        s.bind(index + 1, q.offset);
        std::vector<int64_t> ids;
        while (s.step()) ids.push_back(s.integer(0));
        s.reset();
        return albumsById(c, owner, ids);
    });
}

Json Catalogue::randomSongs(int64_t owner, int64_t size, const std::string& genre, int64_t fromYear,
                            int64_t toYear) {
    catchUp();
    return db_.read([&](Connection& c) {
        // The inner query picks up to size random aids that pass the filters, and the outer one
        // fetches their rows. An empty genre or a zero year switches its filter off through the "?
        // = ''" or "? = 0" test.
        auto s = c.prepare(keep(
            std::string("SELECT ") + kSongColumns + kSongFrom +
            "WHERE t.aid IN (SELECT aid FROM subsonic_tracks WHERE owner_id = ? AND (? = '' OR "
            "genre = ?) AND (? = 0 OR year >= ?) AND (? = 0 OR year <= ?) ORDER BY random() "
            "LIMIT ?) ORDER BY random()"));
        // Each filter value is bound twice: once for the test that switches it off and once for
        // the comparison itself.
        s.bind(1, owner).bind(2, genre).bind(3, genre).bind(4, fromYear).bind(5, fromYear);
        s.bind(6, toYear).bind(7, toYear).bind(8, size);
        Json out = Json::array();
        while (s.step()) out.push_back(rows::song(s));
        return out;
    });
}

Json Catalogue::genres(int64_t owner) {
    catchUp();
    return db_.read([&](Connection& c) {
        // Tracks with an empty genre are left out. albumCount counts the distinct albums among
        // that genre's tracks.
        auto s = c.prepare(
            "SELECT genre, count(*), count(DISTINCT album_id) FROM subsonic_tracks WHERE owner_id "
            "= ? AND genre != '' GROUP BY genre ORDER BY genre");
        s.bind(1, owner);
        Json out = Json::array();
        while (s.step()) {
            out.push_back(Json{
                {"songCount", s.integer(1)}, {"albumCount", s.integer(2)}, {"value", s.text(0)}});
        }
        return out;
    });
}

Json Catalogue::search(int64_t owner, const SearchQuery& q) {
    catchUp();
    const std::string folded = foldCase(q.text);
    size_t characters = 0;
    // This counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). "ёж" is
    // four bytes but two characters, so it takes the row-by-row path.
    for (char byte : folded) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    // As the service's own search: a trigram index for three characters or
    // more, the query passed as one quoted phrase; shorter ones row by row.
    std::string phrase = "\"";
    // Each quote is doubled so the text stays one quoted phrase: a"b becomes "a""b".
    for (char byte : folded) {
        phrase += byte;
        if (byte == '"') phrase += '"';
    }
    phrase += '"';
    return db_.read([&](Connection& c) {
        Json out = Json::object();
        Json artists = Json::array(), albums = Json::array(), songs = Json::array();
        // Each section runs only for a positive count, so a count of 0 leaves that list empty.
        if (q.artistCount > 0) {
            // The join yields one row per non-empty album, so count(*) per artist gives
            // albumCount. instr on the folded name is a plain substring match, and empty text
            // matches every artist.
            auto s = c.prepare(
                "SELECT ar.artist_id, ar.name, ar.starred_at, count(*) FROM subsonic_artists ar "
                "JOIN subsonic_albums a ON a.artist_id = ar.artist_id WHERE ar.owner_id = ? AND "
                "(? = '' OR instr(ar.folded, ?) > 0) AND EXISTS (SELECT 1 FROM subsonic_tracks x "
                "WHERE x.album_id = a.album_id) GROUP BY ar.artist_id ORDER BY ar.folded, "
                "ar.artist_id LIMIT ? OFFSET ?");
            s.bind(1, owner)
                .bind(2, folded)
                .bind(3, folded)
                .bind(4, q.artistCount)
                .bind(5, q.artistOffset);
            while (s.step()) artists.push_back(artistObject(s));
        }
        if (q.albumCount > 0) {
            // Albums match on their folded name as a substring. Empty albums are excluded, and
            // ties on name are ordered by id so pages stay stable.
            auto s = c.prepare(
                "SELECT a.album_id FROM subsonic_albums a WHERE a.owner_id = ? AND (? = '' OR "
                "instr(a.folded, ?) > 0) AND EXISTS (SELECT 1 FROM subsonic_tracks x WHERE "
                "x.album_id = a.album_id) ORDER BY a.folded, a.album_id LIMIT ? OFFSET ?");
            s.bind(1, owner)
                .bind(2, folded)
                .bind(3, folded)
                .bind(4, q.albumCount)
                .bind(5, q.albumOffset);
            std::vector<int64_t> ids;
            while (s.step()) ids.push_back(s.integer(0));
            s.reset();
            albums = albumsById(c, owner, ids);
        }
        if (q.songCount > 0) {
            // The page is chosen on the narrow index first, so a late page of
            // the whole library costs no more than an early one.
            std::string chosen;
            if (folded.empty()) {
                // "?2 = ?2" keeps parameter 2 in use, so the one binding below serves all three
                // branches.
                chosen =
                    "SELECT aid FROM subsonic_tracks WHERE owner_id = ?1 AND ?2 = ?2 ORDER "
                    "BY aid LIMIT ?3 OFFSET ?4";
            } else if (characters >= 3) {
                // The phrase is matched on recordings_search, whose rowid is compared with the
                // track's aid.
                chosen =
                    "SELECT aid FROM subsonic_tracks WHERE owner_id = ?1 AND aid IN (SELECT "
                    "rowid FROM recordings_search WHERE recordings_search MATCH ?2) ORDER BY "
                    "aid LIMIT ?3 OFFSET ?4";
            } else {
                // With one or two characters, the folded text is searched as a substring of each
                // recording's search_text among the account's tracks.
                chosen =
                    "SELECT t.aid FROM subsonic_tracks t JOIN recordings r ON r.aid = t.aid "
                    "WHERE t.owner_id = ?1 AND instr(r.search_text, ?2) > 0 ORDER BY t.aid "
                    "LIMIT ?3 OFFSET ?4";
            }
            // The outer query fetches full song rows only for the page of aids, and orders them by
            // aid again.
            auto s = c.prepare(keep(std::string("SELECT ") + kSongColumns + kSongFrom +
                                    "WHERE t.aid IN (" + chosen + ") ORDER BY t.aid"));
            // Only the MATCH branch gets the quoted phrase; the other two compare the bare folded
            // text.
            s.bind(1, owner)
                .bind(2, characters >= 3 ? phrase : folded)
                .bind(3, q.songCount)
                .bind(4, q.songOffset);
            while (s.step()) songs.push_back(rows::song(s));
        }
        out["artist"] = std::move(artists);
        out["album"] = std::move(albums);
        out["song"] = std::move(songs);
        return out;
    });
}

Json Catalogue::playlistSongs(int64_t owner, int64_t serviceAlbumId) {
    catchUp();
    return db_.read([&](Connection& c) {
        // A playlist is an album of the service's own recordings table, so this filters on
        // r.album_id and keeps its position order.
        auto s = c.prepare(keep(songSql("r.album_id = ? AND r.owner_id = ?", "r.position, r.aid")));
        s.bind(1, serviceAlbumId).bind(2, owner);
        Json out = Json::array();
        while (s.step()) out.push_back(rows::song(s));
        return out;
    });
}

std::optional<int64_t> Catalogue::coverTrackOfAlbum(int64_t owner, int64_t albumId) {
    // Without catchUp, a recording not yet placed cannot stand for the album. An album with no
    // tracks gives none.
    return db_.read([&](Connection& c) -> std::optional<int64_t> {
        auto s = c.prepare(
            "SELECT aid FROM subsonic_tracks WHERE album_id = ? AND owner_id = ? ORDER BY disc, "
            "track, aid LIMIT 1");
        s.bind(1, albumId).bind(2, owner);
        if (!s.step()) return std::nullopt;
        return s.integer(0);
    });
}

std::optional<int64_t> Catalogue::coverTrackOfArtist(int64_t owner, int64_t artistId) {
    return db_.read([&](Connection& c) -> std::optional<int64_t> {
        // The picture comes from the first track, by disc and track, of the artist's latest album
        // by year.
        auto s = c.prepare(
            "SELECT t.aid FROM subsonic_albums a JOIN subsonic_tracks t ON t.album_id = a.album_id "
            "WHERE a.artist_id = ? AND a.owner_id = ? ORDER BY a.year DESC, t.disc, t.track, t.aid "
            "LIMIT 1");
        s.bind(1, artistId).bind(2, owner);
        if (!s.step()) return std::nullopt;
        return s.integer(0);
    });
}

}  // namespace plastinka::service::subsonic
