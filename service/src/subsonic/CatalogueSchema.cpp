// The catalogue's tables, and how recordings are placed into artists and
// albums.
#include <chrono>

#include "Catalogue.h"
#include "Utf8.h"

namespace plastinka::service::subsonic {
namespace {

// The album of recordings that have no album tag (one per artist).
constexpr const char* kNoAlbum = "Без альбома";

// Seconds since the Unix epoch by the system clock; they fill the created column of new album and
// track rows.
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Answers the artist_id of the owner's artist with exactly this name, and makes the row the first
// time the name is seen. INSERT OR IGNORE relies on UNIQUE (owner_id, name): a name already
// present leaves its row and starred_at untouched, and the SELECT then finds that row. Names that
// differ only in case are separate rows; folded keeps the folded copy for the by-name index.
int64_t artistFor(Connection& c, int64_t owner, const std::string& name) {
    c.prepare("INSERT OR IGNORE INTO subsonic_artists (owner_id, name, folded) VALUES (?, ?, ?)")
        .bind(1, owner)
        .bind(2, name)
        .bind(3, foldCase(name))
        .run();
    auto s = c.prepare("SELECT artist_id FROM subsonic_artists WHERE owner_id = ? AND name = ?");
    s.bind(1, owner).bind(2, name);
    if (!s.step()) throw DatabaseError("an artist row went missing");
    return s.integer(0);
}

// Works like artistFor, keyed on UNIQUE (owner_id, artist_id, name), so two artists' albums with
// one title stay apart and each artist gets its own kNoAlbum row. On every call, whether the row
// is new or not, this track's year and genre are folded into the album.
int64_t albumFor(Connection& c, int64_t owner, int64_t artistId, const std::string& name, int year,
                 const std::string& genre) {
    c.prepare(
         "INSERT OR IGNORE INTO subsonic_albums (owner_id, artist_id, name, folded, created) "
         "VALUES (?, ?, ?, ?, ?)")
        .bind(1, owner)
        .bind(2, artistId)
        .bind(3, name)
        .bind(4, foldCase(name))
        .bind(5, nowSeconds())
        .run();
    auto s = c.prepare(
        "SELECT album_id FROM subsonic_albums WHERE owner_id = ? AND artist_id = ? AND name = ?");
    s.bind(1, owner).bind(2, artistId).bind(3, name);
    if (!s.step()) throw DatabaseError("an album row went missing");
    const int64_t albumId = s.integer(0);
    // Ends the SELECT before the UPDATE runs on the same connection.
    s.reset();
    // An album's year is its latest track's; its genre the first one seen.
    c.prepare(
         "UPDATE subsonic_albums SET year = max(year, ?), genre = CASE WHEN genre = '' THEN ? "
         "ELSE genre END WHERE album_id = ?")
        .bind(1, year)
        .bind(2, genre)
        .bind(3, albumId)
        .run();
    return albumId;
}

// One recording's tags as place() needs them; an empty string or a zero means the tag is absent.
struct Placement {
    std::string artist, albumArtist, album, genre;
    int track = 0, disc = 0, year = 0, duration = 0, bitrate = 0;
    int64_t size = 0;
};

// Files recording aid under its artist and album, making those rows as needed, then inserts or
// updates its track row. The album belongs to the album artist when one is tagged and differs from
// the artist; otherwise it belongs to the track artist. An empty album name becomes kNoAlbum.
// Example: artist "A", albumArtist "B" and album "" give track artist A and a kNoAlbum album under
// B.
void place(Connection& c, int64_t owner, int64_t aid, const Placement& p) {
    const int64_t artistId = artistFor(c, owner, p.artist);
    const int64_t albumArtistId = p.albumArtist.empty() || p.albumArtist == p.artist
                                      ? artistId
                                      : artistFor(c, owner, p.albumArtist);
    const int64_t albumId =
        albumFor(c, owner, albumArtistId, p.album.empty() ? kNoAlbum : p.album, p.year, p.genre);
    // A replaced row keeps what the user did with it (plays, star, created).
    c.prepare(
         "INSERT INTO subsonic_tracks (aid, owner_id, artist_id, album_id, track, disc, year, "
         "genre, duration, size, bitrate, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
         "ON CONFLICT (aid) DO UPDATE SET artist_id = excluded.artist_id, album_id = "
         "excluded.album_id, track = excluded.track, disc = excluded.disc, year = excluded.year, "
         "genre = excluded.genre, duration = excluded.duration, size = excluded.size, bitrate = "
         "excluded.bitrate")
        .bind(1, aid)
        .bind(2, owner)
        .bind(3, artistId)
        .bind(4, albumId)
        .bind(5, p.track)
        .bind(6, p.disc)
        .bind(7, p.year)
        .bind(8, p.genre)
        .bind(9, p.duration)
        .bind(10, p.size)
        .bind(11, p.bitrate)
        .bind(12, nowSeconds())
        .run();
}

}  // namespace

Catalogue::Catalogue(Database& db) : db_(db) {}

// Creates the tables and indexes only where they are missing, so repeated calls are harmless. The
// trigger deletes a recording's track row whenever that recording's row is deleted.
void Catalogue::createSchema() {
    db_.write([](Connection& c) {
        c.exec(R"sql(
CREATE TABLE IF NOT EXISTS subsonic_artists (
    artist_id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    starred_at INTEGER,
    UNIQUE (owner_id, name));
CREATE INDEX IF NOT EXISTS subsonic_artists_by_name ON subsonic_artists (owner_id, folded);
CREATE TABLE IF NOT EXISTS subsonic_albums (
    album_id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner_id INTEGER NOT NULL,
    artist_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    year INTEGER NOT NULL DEFAULT 0,
    genre TEXT NOT NULL DEFAULT '',
    created INTEGER NOT NULL,
    starred_at INTEGER,
    UNIQUE (owner_id, artist_id, name));
CREATE INDEX IF NOT EXISTS subsonic_albums_by_name ON subsonic_albums (owner_id, folded);
CREATE INDEX IF NOT EXISTS subsonic_albums_by_artist_name ON subsonic_albums (artist_id, folded);
CREATE TABLE IF NOT EXISTS subsonic_tracks (
    aid INTEGER PRIMARY KEY,
    owner_id INTEGER NOT NULL,
    artist_id INTEGER NOT NULL,
    album_id INTEGER NOT NULL,
    track INTEGER NOT NULL DEFAULT 0,
    disc INTEGER NOT NULL DEFAULT 0,
    year INTEGER NOT NULL DEFAULT 0,
    genre TEXT NOT NULL DEFAULT '',
    duration INTEGER NOT NULL DEFAULT 0,
    size INTEGER NOT NULL DEFAULT 0,
    bitrate INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL,
    play_count INTEGER NOT NULL DEFAULT 0,
    last_played INTEGER,
    starred_at INTEGER);
CREATE INDEX IF NOT EXISTS subsonic_tracks_by_owner ON subsonic_tracks (owner_id, aid);
CREATE INDEX IF NOT EXISTS subsonic_tracks_by_album ON subsonic_tracks (album_id, disc, track);
CREATE INDEX IF NOT EXISTS subsonic_tracks_by_genre ON subsonic_tracks (owner_id, genre);
CREATE INDEX IF NOT EXISTS subsonic_tracks_played ON subsonic_tracks (owner_id, last_played)
    WHERE play_count > 0;
CREATE INDEX IF NOT EXISTS subsonic_tracks_starred ON subsonic_tracks (owner_id)
    WHERE starred_at IS NOT NULL;
CREATE TRIGGER IF NOT EXISTS subsonic_tracks_delete AFTER DELETE ON recordings BEGIN
    DELETE FROM subsonic_tracks WHERE aid = old.aid;
END;
)sql");
        // A data folder that served music before the catalogue existed has
        // its files read again by the next scan, which places them.
        auto built = c.prepare("SELECT value FROM meta WHERE key = 'subsonic_catalogue'");
        // The marker is written in the same write as the reset of every mtime_ns, so the forced
        // rescan happens once per data folder; later calls find the row and skip this block.
        if (!built.step()) {
            // Finishes the SELECT before the connection is written to.
            built.reset();
            c.exec("UPDATE library_files SET mtime_ns = -1");
            c.exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('subsonic_catalogue', '1')");
        }
    });
}

// Places one scanned file's tags only when a recording with this aid exists. A file without a
// recording row is skipped, so no track row is made for a missing recording.
void Catalogue::placeLibraryFile(Connection& c, int64_t ownerId, int64_t aid,
                                 const LibraryFile& file) {
    auto exists = c.prepare("SELECT 1 FROM recordings WHERE aid = ?");
    exists.bind(1, aid);
    if (!exists.step()) return;
    exists.reset();
    const TrackTags& t = file.tags;
    place(c, ownerId, aid,
          Placement{t.artist, t.albumArtist, t.album, t.genre, t.track, t.disc, t.year, t.duration,
                    t.bitrate, file.size});
}

// Places recordings that have no track row yet, using only the fields the recordings table holds.
// placedUpTo_ is the highest aid already handled, and the cheap read returns early when nothing
// newer exists. Example: with placedUpTo_ at 10 and max(aid) at 15, aids 11 to 15 that lack a
// track are placed, and then 15 is stored.
void Catalogue::catchUp() {
    const int64_t newest = db_.read([](Connection& c) {
        auto s = c.prepare("SELECT coalesce(max(aid), 0) FROM recordings");
        // coalesce turns the NULL max of an empty table into 0.
        return s.step() ? s.integer(0) : 0;
    });
    const int64_t from = placedUpTo_.load();
    if (newest <= from) return;
    db_.write([&](Connection& c) {
        struct Row {
            int64_t aid, owner;
            std::string artist;
            int duration;
        };
        // All rows are collected before any placing, so the SELECT is not being stepped while
        // place() writes to the same tables; s.reset() ends it first.
        std::vector<Row> rows;
        auto s = c.prepare(
            "SELECT r.aid, r.owner_id, r.artist, r.duration FROM recordings r WHERE r.aid > ? AND "
            "NOT EXISTS (SELECT 1 FROM subsonic_tracks t WHERE t.aid = r.aid)");
        s.bind(1, from);
        while (s.step()) {
            rows.push_back(
                Row{s.integer(0), s.integer(1), s.text(2), static_cast<int>(s.integer(3))});
        }
        s.reset();
        for (const Row& r : rows) {
            // Only artist, duration and bitrate are known here, so each of these tracks lands in
            // its artist's kNoAlbum album with track, disc and year left at zero.
            Placement p;
            p.artist = r.artist;
            p.duration = r.duration;
            p.bitrate = 128;  // the service's own tones
            place(c, r.owner, r.aid, p);
        }
    });
    // The compare-exchange advances placedUpTo_ only if no other call has changed it since it was
    // loaded into from. If one did, that call's value stands and this call's newest is dropped.
    int64_t expected = from;
    placedUpTo_.compare_exchange_strong(expected, newest);
}

}  // namespace plastinka::service::subsonic
