/*
 * Keeps an account's recordings in step with a music folder. knownFiles hands the scanner what was
 * imported before, apply turns one scan's differences into inserts, updates and deletes inside a
 * single write transaction, and fileOf maps an aid back to the file to stream. The helpers find or
 * make the service album for a tag album, fill the case-folded search text, and bind an album id
 * that may be absent. Each added or changed file is also passed to the subsonic catalogue inside
 * the same transaction.
 */
#include "LibraryIndex.h"

#include "Utf8.h"
#include "subsonic/Catalogue.h"

namespace plastinka::service {
namespace {

std::string searchTextOf(const TrackTags& tags) {
    // Artist, title and album joined by spaces and case-folded as one text, e.g. "A", "B", "C"
    // gives foldCase("A B C").
    return foldCase(tags.artist + " " + tags.title + " " + tags.album);
}

// The service album that holds a tag album of the owner, made when missing
// (or when the user has deleted the one made before).
std::optional<int64_t> albumFor(Connection& c, int64_t ownerId, const std::string& tag) {
    // A file without an album tag gets no album, and its recording's album_id is bound as NULL.
    if (tag.empty()) return std::nullopt;
    auto find = c.prepare(
        "SELECT a.album_id FROM library_albums l JOIN albums a ON a.album_id = l.album_id "
        "WHERE l.owner_id = ? AND l.tag = ?");
    find.bind(1, ownerId).bind(2, tag);
    // The join with albums means a mapping whose album row was deleted is not found, so a new
    // album is made below.
    if (find.step()) return find.integer(0);
    // Ends the pending read before writing, while find is still in scope.
    find.reset();
    c.prepare("INSERT INTO albums (owner_id, title) VALUES (?, ?)")
        .bind(1, ownerId)
        .bind(2, tag)
        .run();
    const int64_t albumId = c.lastInsertId();
    // OR REPLACE lets the new album id take the place of any existing row it conflicts with, such
    // as a mapping to a deleted album.
    c.prepare("INSERT OR REPLACE INTO library_albums (owner_id, tag, album_id) VALUES (?, ?, ?)")
        .bind(1, ownerId)
        .bind(2, tag)
        .bind(3, albumId)
        .run();
    return albumId;
}

void bindAlbum(Statement& s, int index, std::optional<int64_t> albumId) {
    if (albumId) {
        s.bind(index, *albumId);
    } else {
        s.bindNull(index);
    }
}

}  // namespace

LibraryIndex::LibraryIndex(Database& db) : db_(db) {}

std::unordered_map<std::string, KnownFile> LibraryIndex::knownFiles() {
    return db_.read([](Connection& c) {
        std::unordered_map<std::string, KnownFile> out;
        auto s = c.prepare("SELECT path, aid, size, mtime_ns FROM library_files");
        while (s.step())
            out.emplace(s.text(0), KnownFile{s.integer(1), s.integer(2), s.integer(3)});
        return out;
    });
}

void LibraryIndex::apply(int64_t ownerId, const Changes& changes) {
    db_.write([&](Connection& c) {
        auto last =
            c.prepare("SELECT coalesce(max(position), 0) FROM recordings WHERE owner_id = ?");
        last.bind(1, ownerId);
        // Positions continue after the owner's highest one; an owner with no recordings starts
        // from 0, so the first added file gets 1.
        int64_t position = last.step() ? last.integer(0) : 0;
        last.reset();

        for (const LibraryFile& file : changes.added) {
            const auto albumId = albumFor(c, ownerId, file.tags.album);
            auto insert = c.prepare(
                "INSERT INTO recordings (owner_id, artist, title, duration, position, album_id, "
                "search_text) VALUES (?, ?, ?, ?, ?, ?, ?)");
            insert.bind(1, ownerId)
                .bind(2, file.tags.artist)
                .bind(3, file.tags.title)
                .bind(4, file.tags.duration)
                .bind(5, ++position);
            bindAlbum(insert, 6, albumId);
            insert.bind(7, searchTextOf(file.tags)).run();
            // The new recording's aid becomes the key of its library_files row.
            const int64_t aid = c.lastInsertId();
            c.prepare(
                 "INSERT OR REPLACE INTO library_files (aid, path, size, mtime_ns, extension) "
                 "VALUES (?, ?, ?, ?, ?)")
                .bind(1, aid)
                .bind(2, file.path)
                .bind(3, file.size)
                .bind(4, file.mtimeNs)
                .bind(5, file.extension)
                .run();
            // Runs in the same transaction, so an exception here rolls back the whole call.
            subsonic::Catalogue::placeLibraryFile(c, ownerId, aid, file);
        }

        for (const auto& [aid, file] : changes.changed) {
            const auto albumId = albumFor(c, ownerId, file.tags.album);
            // A recording the user has deleted stays deleted; only the file's
            // record is refreshed.
            auto update = c.prepare(
                "UPDATE recordings SET artist = ?, title = ?, duration = ?, album_id = ?, "
                "search_text = ? WHERE aid = ?");
            update.bind(1, file.tags.artist).bind(2, file.tags.title).bind(3, file.tags.duration);
            bindAlbum(update, 4, albumId);
            update.bind(5, searchTextOf(file.tags)).bind(6, aid).run();
            c.prepare(
                 "UPDATE library_files SET size = ?, mtime_ns = ?, extension = ? WHERE aid = ?")
                .bind(1, file.size)
                .bind(2, file.mtimeNs)
                .bind(3, file.extension)
                .bind(4, aid)
                .run();
            subsonic::Catalogue::placeLibraryFile(c, ownerId, aid, file);
        }

        for (const std::string& path : changes.removedPaths) {
            auto find = c.prepare("SELECT aid FROM library_files WHERE path = ?");
            find.bind(1, path);
            // A path with no file record is skipped.
            if (!find.step()) continue;
            const int64_t aid = find.integer(0);
            find.reset();
            // Both the recording and its file record are removed under the same aid.
            c.prepare("DELETE FROM recordings WHERE aid = ?").bind(1, aid).run();
            c.prepare("DELETE FROM library_files WHERE aid = ?").bind(1, aid).run();
        }

        // Tag albums whose last file went away go with it.
        if (!changes.removedPaths.empty() || !changes.changed.empty()) {
            // Only albums listed in library_albums are candidates, so albums the user made stay
            // even when empty; additions alone never empty an album, hence the condition above.
            c.prepare(
                 "DELETE FROM albums WHERE owner_id = ? AND album_id IN (SELECT album_id FROM "
                 "library_albums WHERE owner_id = ?) AND NOT EXISTS (SELECT 1 FROM recordings r "
                 "WHERE r.album_id = albums.album_id)")
                .bind(1, ownerId)
                .bind(2, ownerId)
                .run();
            // Then drops the owner's mappings whose album row no longer exists.
            c.prepare(
                 "DELETE FROM library_albums WHERE owner_id = ? AND album_id NOT IN (SELECT "
                 "album_id FROM albums)")
                .bind(1, ownerId)
                .run();
        }
    });
}

std::optional<LibraryIndex::Served> LibraryIndex::fileOf(int64_t aid) {
    // The join with recordings means a file whose recording the user deleted is not served.
    return db_.read([&](Connection& c) -> std::optional<Served> {
        auto s = c.prepare(
            "SELECT l.path, l.extension FROM library_files l JOIN recordings r ON r.aid = l.aid "
            "WHERE l.aid = ?");
        s.bind(1, aid);
        if (!s.step()) return std::nullopt;
        return Served{s.text(0), s.text(1)};
    });
}

}  // namespace plastinka::service
