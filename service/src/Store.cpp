/*
 * Keeps the service's accounts, sign-in tokens, sessions, albums and recordings in an SQLite
 * database, including an FTS5 trigram index for searching recordings. Each public method runs a
 * single closure through db_.read or db_.write. The helpers in the anonymous namespace take the
 * Connection, so they run inside the caller's write. createSchema must run before any other
 * method. Each recording stores a case-folded artist and title in search_text. Triggers copy that
 * text into the index, and search folds its query the same way so both sides compare alike.
 */
#include "Store.h"

#include <algorithm>
#include <chrono>

#include "Crypto.h"
#include "Tone.h"
#include "Utf8.h"

namespace plastinka::service {
namespace {

// Unix time in whole seconds, the unit of the expires_at columns of tokens and sessions.
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Artist and title joined by one space, then case-folded, so that search can match either one or
// text spanning both. For "ABBA" and "Waterloo" the result is foldCase("ABBA Waterloo").
std::string searchText(std::string_view artist, std::string_view title) {
    std::string text(artist);
    text += ' ';
    text += title;
    return foldCase(text);
}

// The column order must match the SELECT lists in list, recording and search: aid, owner_id,
// artist, title, duration, album_id, extension, album title. Columns 5 to 7 come from a nullable
// column or a left join, so a NULL leaves that optional field untouched.
Recording readRecording(const Statement& s) {
    Recording r;
    r.aid = s.integer(0);
    r.ownerId = s.integer(1);
    r.artist = s.text(2);
    r.title = s.text(3);
    r.duration = static_cast<int>(s.integer(4));
    if (!s.isNull(5)) r.albumId = s.integer(5);
    if (!s.isNull(6)) r.extension = s.text(6);
    if (!s.isNull(7)) r.albumTitle = s.text(7);
    return r;
}

// Answers nullopt when no recording has this aid. Callers use it inside their own write, so the
// ownership check and the change that follows run in the same closure.
std::optional<int64_t> ownerOf(Connection& c, int64_t aid) {
    auto s = c.prepare("SELECT owner_id FROM recordings WHERE aid = ?");
    s.bind(1, aid);
    if (!s.step()) return std::nullopt;
    return s.integer(0);
}

// Duration is written as 0 at first only to satisfy NOT NULL. The real value is derived from the
// aid, which exists only after the insert. The insert trigger adds search_text to the search
// index.
int64_t insertRecording(Connection& c, int64_t ownerId, std::string_view artist,
                        std::string_view title, int64_t position, std::optional<int64_t> albumId) {
    auto insert = c.prepare(
        "INSERT INTO recordings (owner_id, artist, title, duration, position, album_id, "
        "search_text) VALUES (?, ?, ?, 0, ?, ?, ?)");
    insert.bind(1, ownerId).bind(2, artist).bind(3, title).bind(4, position);
    if (albumId) {
        insert.bind(5, *albumId);
    } else {
        insert.bindNull(5);
    }
    insert.bind(6, searchText(artist, title));
    insert.run();
    // The aid that AUTOINCREMENT assigned to the row just inserted.
    const int64_t aid = c.lastInsertId();
    // The length of the sound follows from the aid, which is known only now.
    auto update = c.prepare("UPDATE recordings SET duration = ? WHERE aid = ?");
    update.bind(1, toneDurationSeconds(aid)).bind(2, aid).run();
    return aid;
}

}  // namespace

// Holds only a reference, so the Database must outlive the Store.
Store::Store(Database& db) : db_(db) {}

// Every statement uses IF NOT EXISTS, so this can run on every start against a new or existing
// data folder. recordings_search is an external-content FTS5 table over recordings. The three
// triggers keep it in step on insert, on delete and on any update of search_text.
void Store::createSchema() {
    db_.write([](Connection& c) {
        c.exec(R"sql(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (
    user_id INTEGER PRIMARY KEY,
    login TEXT UNIQUE,
    password_salt TEXT,
    password_hash TEXT,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
    token_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
    session_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS albums (
    album_id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner_id INTEGER NOT NULL,
    title TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS recordings (
    aid INTEGER PRIMARY KEY AUTOINCREMENT,
    owner_id INTEGER NOT NULL,
    artist TEXT NOT NULL,
    title TEXT NOT NULL,
    duration INTEGER NOT NULL,
    position INTEGER NOT NULL,
    album_id INTEGER REFERENCES albums (album_id) ON DELETE SET NULL,
    search_text TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS recordings_by_owner ON recordings (owner_id, position);
CREATE INDEX IF NOT EXISTS recordings_by_album ON recordings (album_id);
CREATE TABLE IF NOT EXISTS library_files (
    aid INTEGER PRIMARY KEY,
    path TEXT UNIQUE NOT NULL,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    extension TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS library_albums (
    owner_id INTEGER NOT NULL,
    tag TEXT NOT NULL,
    album_id INTEGER NOT NULL,
    PRIMARY KEY (owner_id, tag));
CREATE VIRTUAL TABLE IF NOT EXISTS recordings_search USING fts5(
    search_text, content='recordings', content_rowid='aid', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS recordings_search_insert AFTER INSERT ON recordings BEGIN
    INSERT INTO recordings_search (rowid, search_text) VALUES (new.aid, new.search_text);
END;
CREATE TRIGGER IF NOT EXISTS recordings_search_delete AFTER DELETE ON recordings BEGIN
    INSERT INTO recordings_search (recordings_search, rowid, search_text)
        VALUES ('delete', old.aid, old.search_text);
END;
CREATE TRIGGER IF NOT EXISTS recordings_search_update AFTER UPDATE OF search_text ON recordings
BEGIN
    INSERT INTO recordings_search (recordings_search, rowid, search_text)
        VALUES ('delete', old.aid, old.search_text);
    INSERT INTO recordings_search (rowid, search_text) VALUES (new.aid, new.search_text);
END;
)sql");
        // A data folder made before the index existed gets it filled once.
        auto built = c.prepare("SELECT value FROM meta WHERE key = 'search_index'");
        // No 'search_index' row means the index was never built. 'rebuild' re-reads every
        // recording into it, then the marker is written so later starts skip this step. A new
        // database takes this path once, over an empty table.
        if (!built.step()) {
            // Resets the statement so its read on meta is finished before the same connection
            // writes to meta.
            built.reset();
            c.exec("INSERT INTO recordings_search (recordings_search) VALUES ('rebuild')");
            c.exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('search_index', '1')");
        }
    });
}

// An empty login makes an account that cannot sign in: login, salt and hash are stored as NULL,
// and checkPassword only looks at rows with a hash. Salt and hash are computed before the write
// closure. lastInsertId equals userId here, because user_id is an INTEGER PRIMARY KEY.
int64_t Store::addAccount(int64_t userId, std::string_view login, std::string_view password,
                          std::string_view firstName, std::string_view lastName) {
    const std::string salt = login.empty() ? std::string() : randomHex(16);
    const std::string hash = login.empty() ? std::string() : passwordHash(password, salt);
    return db_.write([&](Connection& c) {
        auto s = c.prepare(
            "INSERT INTO accounts (user_id, login, password_salt, password_hash, first_name, "
            "last_name) VALUES (?, ?, ?, ?, ?, ?)");
        s.bind(1, userId);
        if (login.empty()) {
            s.bindNull(2).bindNull(3).bindNull(4);
        } else {
            s.bind(2, login).bind(3, salt).bind(4, hash);
        }
        s.bind(5, firstName).bind(6, lastName).run();
        return c.lastInsertId();
    });
}

std::optional<Account> Store::account(int64_t userId) {
    return db_.read([&](Connection& c) -> std::optional<Account> {
        auto s = c.prepare("SELECT first_name, last_name FROM accounts WHERE user_id = ?");
        s.bind(1, userId);
        if (!s.step()) return std::nullopt;
        return Account{userId, s.text(0), s.text(1)};
    });
}

// For an existing login, a fresh salt and hash replace the old ones and the user id stays the
// same. Otherwise a new account is created with the next free user id, the login as its first name
// and an empty last name.
int64_t Store::setPassword(std::string_view login, std::string_view password) {
    const std::string salt = randomHex(16);
    const std::string hash = passwordHash(password, salt);
    return db_.write([&](Connection& c) {
        auto existing = c.prepare("SELECT user_id FROM accounts WHERE login = ?");
        existing.bind(1, login);
        if (existing.step()) {
            const int64_t userId = existing.integer(0);
            c.prepare("UPDATE accounts SET password_salt = ?, password_hash = ? WHERE user_id = ?")
                .bind(1, salt)
                .bind(2, hash)
                .bind(3, userId)
                .run();
            return userId;
        }
        existing.reset();
        auto next = c.prepare("SELECT coalesce(max(user_id), 0) + 1 FROM accounts");
        // With user ids 1 and 5 in use, the new account gets 6; on an empty table, coalesce gives
        // 1. The fallback to 1 only applies if the step returns no row.
        const int64_t userId = next.step() ? next.integer(0) : 1;
        next.reset();
        c.prepare(
             "INSERT INTO accounts (user_id, login, password_salt, password_hash, first_name, "
             "last_name) VALUES (?, ?, ?, ?, ?, '')")
            .bind(1, userId)
            .bind(2, login)
            .bind(3, salt)
            .bind(4, hash)
            .bind(5, login)
            .run();
        return userId;
    });
}

// Finds only accounts whose login matches exactly; accounts made without a login are never found.
std::optional<int64_t> Store::userForLogin(std::string_view login) {
    return db_.read([&](Connection& c) -> std::optional<int64_t> {
        auto s = c.prepare("SELECT user_id FROM accounts WHERE login = ?");
        s.bind(1, login);
        if (!s.step()) return std::nullopt;
        return s.integer(0);
    });
}

// Accounts made without a login answer nullopt even if the user id exists.
std::optional<std::string> Store::loginOf(int64_t userId) {
    return db_.read([&](Connection& c) -> std::optional<std::string> {
        auto s = c.prepare("SELECT login FROM accounts WHERE user_id = ? AND login IS NOT NULL");
        s.bind(1, userId);
        if (!s.step()) return std::nullopt;
        return s.text(0);
    });
}

// Returns the user id only when the salted hash of the given password equals the stored hash.
// Accounts without a hash are never candidates.
std::optional<int64_t> Store::checkPassword(std::string_view login, std::string_view password) {
    struct Row {
        int64_t userId;
        std::string salt, hash;
    };
    auto row = db_.read([&](Connection& c) -> std::optional<Row> {
        auto s = c.prepare(
            "SELECT user_id, password_salt, password_hash FROM accounts WHERE login = ? AND "
            "password_hash IS NOT NULL");
        s.bind(1, login);
        if (!s.step()) return std::nullopt;
        return Row{s.integer(0), s.text(1), s.text(2)};
    });
    // Hash even for an unknown login, so the answer takes the same time.
    const std::string computed = passwordHash(password, row ? row->salt : "unknown-login");
    // The comparison takes the same time however many leading characters match.
    if (!row || !constantTimeEquals(computed, row->hash)) return std::nullopt;
    return row->userId;
}

// The caller receives the raw token, and only its SHA-256 is stored. Each call first purges tokens
// that expired more than a day (86400 s) ago, then stores the new one with expiry now plus
// lifetimeSeconds.
std::string Store::issueToken(int64_t userId, int64_t lifetimeSeconds) {
    const std::string token = randomHex(32);
    const int64_t now = nowSeconds();
    db_.write([&](Connection& c) {
        c.prepare("DELETE FROM tokens WHERE expires_at < ?").bind(1, now - 86400).run();
        c.prepare("INSERT INTO tokens (token_hash, user_id, expires_at) VALUES (?, ?, ?)")
            .bind(1, sha256Hex(token))
            .bind(2, userId)
            .bind(3, now + lifetimeSeconds)
            .run();
    });
    return token;
}

// A token whose expires_at is at or before the current second is refused. The empty string is
// refused before any lookup.
std::optional<int64_t> Store::userForToken(std::string_view token) {
    if (token.empty()) return std::nullopt;
    // Looked up by its hash: the lookup's timing tells nothing about the token.
    const std::string hash = sha256Hex(token);
    return db_.read([&](Connection& c) -> std::optional<int64_t> {
        auto s =
            c.prepare("SELECT user_id, expires_at, token_hash FROM tokens WHERE token_hash = ?");
        s.bind(1, hash);
        if (!s.step() || s.integer(1) <= nowSeconds()) return std::nullopt;
        // Compares the stored hash with the computed one once more, in constant time, after the
        // indexed lookup.
        if (!constantTimeEquals(s.textView(2), hash)) return std::nullopt;
        return s.integer(0);
    });
}

// Works like issueToken, but expired sessions are purged right away, with no one-day grace. Only
// the session's hash is kept.
std::string Store::openSession(int64_t userId, int64_t lifetimeSeconds) {
    const std::string session = randomHex(32);
    const int64_t now = nowSeconds();
    db_.write([&](Connection& c) {
        c.prepare("DELETE FROM sessions WHERE expires_at < ?").bind(1, now).run();
        c.prepare("INSERT INTO sessions (session_hash, user_id, expires_at) VALUES (?, ?, ?)")
            .bind(1, sha256Hex(session))
            .bind(2, userId)
            .bind(3, now + lifetimeSeconds)
            .run();
    });
    return session;
}

// Same rules as userForToken: an empty value or an expires_at at or before now gives nullopt.
std::optional<int64_t> Store::userForSession(std::string_view session) {
    if (session.empty()) return std::nullopt;
    const std::string hash = sha256Hex(session);
    return db_.read([&](Connection& c) -> std::optional<int64_t> {
        auto s = c.prepare("SELECT user_id, expires_at FROM sessions WHERE session_hash = ?");
        s.bind(1, hash);
        if (!s.step() || s.integer(1) <= nowSeconds()) return std::nullopt;
        return s.integer(0);
    });
}

// Pages through one owner's recordings in list order, position first and aid breaking ties. With
// albumId set, only that album's recordings are returned. count and offset go straight into LIMIT
// and OFFSET; in SQLite a negative LIMIT means no limit.
std::vector<Recording> Store::list(int64_t ownerId, std::optional<int64_t> albumId, int64_t offset,
                                   int64_t count) {
    return db_.read([&](Connection& c) {
        std::vector<Recording> out;
        if (albumId) {
            auto s = c.prepare(
                "SELECT r.aid, r.owner_id, r.artist, r.title, r.duration, r.album_id, l.extension, "
                "a.title "
                "FROM recordings r LEFT JOIN library_files l ON l.aid = r.aid "
                "LEFT JOIN albums a ON a.album_id = r.album_id "
                "WHERE r.owner_id = ? AND r.album_id = ? ORDER BY r.position, r.aid LIMIT ? OFFSET "
                "?");
            s.bind(1, ownerId).bind(2, *albumId).bind(3, count).bind(4, offset);
            while (s.step()) out.push_back(readRecording(s));
        } else {
            auto s = c.prepare(
                "SELECT r.aid, r.owner_id, r.artist, r.title, r.duration, r.album_id, l.extension, "
                "a.title "
                "FROM recordings r LEFT JOIN library_files l ON l.aid = r.aid "
                "LEFT JOIN albums a ON a.album_id = r.album_id "
                "WHERE r.owner_id = ? ORDER BY r.position, r.aid LIMIT ? OFFSET ?");
            s.bind(1, ownerId).bind(2, count).bind(3, offset);
            while (s.step()) out.push_back(readRecording(s));
        }
        return out;
    });
}

// Looks a recording up by aid whatever its owner; callers check ownership themselves.
std::optional<Recording> Store::recording(int64_t aid) {
    return db_.read([&](Connection& c) -> std::optional<Recording> {
        auto s = c.prepare(
            "SELECT r.aid, r.owner_id, r.artist, r.title, r.duration, r.album_id, l.extension, "
            "a.title "
            "FROM recordings r LEFT JOIN library_files l ON l.aid = r.aid "
            "LEFT JOIN albums a ON a.album_id = r.album_id WHERE r.aid = ?");
        s.bind(1, aid);
        if (!s.step()) return std::nullopt;
        return readRecording(s);
    });
}

// An owner's albums in creation order, since album_id only grows.
std::vector<Album> Store::albums(int64_t ownerId) {
    return db_.read([&](Connection& c) {
        std::vector<Album> out;
        auto s = c.prepare(
            "SELECT album_id, owner_id, title FROM albums WHERE owner_id = ? ORDER BY album_id");
        s.bind(1, ownerId);
        while (s.step()) out.push_back(Album{s.integer(0), s.integer(1), s.text(2)});
        return out;
    });
}

// Found by id alone, with no owner check.
std::optional<Album> Store::album(int64_t albumId) {
    return db_.read([&](Connection& c) -> std::optional<Album> {
        auto s = c.prepare("SELECT album_id, owner_id, title FROM albums WHERE album_id = ?");
        s.bind(1, albumId);
        if (!s.step()) return std::nullopt;
        return Album{s.integer(0), s.integer(1), s.text(2)};
    });
}

// Searches every owner's recordings. The result is the total number of matches and one page of
// them, ordered by aid.
std::pair<int64_t, std::vector<Recording>> Store::search(std::string_view query, int64_t offset,
                                                         int64_t count) {
    const std::string folded = foldCase(query);
    // The trigram index finds substrings of three characters or more; a
    // shorter query is looked for row by row. The query goes in as one
    // quoted phrase, so its characters are only ever text to match.
    size_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "Би" is 4 bytes but 2
    // characters, so it goes to the row-by-row scan.
    for (char byte : folded) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    std::string phrase = "\"";
    // Inside an FTS5 string a double quote is written twice, so ab"c becomes the phrase "ab""c".
    for (char byte : folded) {
        phrase += byte;
        if (byte == '"') phrase += '"';
    }
    phrase += '"';
    // Trigrams need at least three characters; a shorter query would match nothing through the
    // index.
    const bool indexed = characters >= 3;
    return db_.read([&](Connection& c) {
        std::pair<int64_t, std::vector<Recording>> out{0, {}};
        if (indexed) {
            auto total =
                c.prepare("SELECT count(*) FROM recordings_search WHERE recordings_search MATCH ?");
            total.bind(1, phrase);
            if (total.step()) out.first = total.integer(0);
            auto s = c.prepare(
                "SELECT r.aid, r.owner_id, r.artist, r.title, r.duration, r.album_id, l.extension, "
                "a.title "
                "FROM recordings r LEFT JOIN library_files l ON l.aid = r.aid "
                "LEFT JOIN albums a ON a.album_id = r.album_id WHERE r.aid IN "
                "(SELECT rowid FROM recordings_search WHERE recordings_search MATCH ?) "
                "ORDER BY r.aid LIMIT ? OFFSET ?");
            s.bind(1, phrase).bind(2, count).bind(3, offset);
            while (s.step()) out.second.push_back(readRecording(s));
            return out;
        }
        // A plain substring scan of search_text with the folded query, unquoted, since instr takes
        // it as text. This is slower but works for one or two characters.
        auto total = c.prepare("SELECT count(*) FROM recordings WHERE instr(search_text, ?) > 0");
        total.bind(1, folded);
        if (total.step()) out.first = total.integer(0);
        auto s = c.prepare(
            "SELECT r.aid, r.owner_id, r.artist, r.title, r.duration, r.album_id, l.extension, "
            "a.title "
            "FROM recordings r LEFT JOIN library_files l ON l.aid = r.aid "
            "LEFT JOIN albums a ON a.album_id = r.album_id "
            "WHERE instr(r.search_text, ?) > 0 ORDER BY r.aid LIMIT ? OFFSET ?");
        s.bind(1, folded).bind(2, count).bind(3, offset);
        while (s.step()) out.second.push_back(readRecording(s));
        return out;
    });
}

// Appends after the owner's highest position; the first recording of an owner gets position 1.
int64_t Store::addRecording(int64_t ownerId, std::string_view artist, std::string_view title,
                            std::optional<int64_t> albumId) {
    return db_.write([&](Connection& c) {
        auto last =
            c.prepare("SELECT coalesce(max(position), 0) FROM recordings WHERE owner_id = ?");
        last.bind(1, ownerId);
        const int64_t position = last.step() ? last.integer(0) + 1 : 1;
        return insertRecording(c, ownerId, artist, title, position, albumId);
    });
}

// Copies artist and title only, so the copy has no album and no library file. It returns nullopt
// unless aid belongs to ownerId.
std::optional<int64_t> Store::addCopy(int64_t userId, int64_t aid, int64_t ownerId) {
    return db_.write([&](Connection& c) -> std::optional<int64_t> {
        auto source =
            c.prepare("SELECT artist, title FROM recordings WHERE aid = ? AND owner_id = ?");
        source.bind(1, aid).bind(2, ownerId);
        if (!source.step()) return std::nullopt;
        const std::string artist = source.text(0), title = source.text(1);
        auto first =
            c.prepare("SELECT coalesce(min(position), 1) FROM recordings WHERE owner_id = ?");
        first.bind(1, userId);
        // One below the user's lowest position, so the copy sorts first. Lowest 3 gives 2; an
        // empty list gives 0. Repeated copies can reach negative positions, and ordering only
        // compares them.
        const int64_t position = first.step() ? first.integer(0) - 1 : 0;
        // A new recording of the account, placed at the top of its list.
        return insertRecording(c, userId, artist, title, position, std::nullopt);
    });
}

// NotFound when the recording is missing or not owned by ownerId. Forbidden when it is ownerId's
// but the caller userId is someone else. The delete trigger removes it from the search index.
Outcome Store::remove(int64_t userId, int64_t aid, int64_t ownerId) {
    return db_.write([&](Connection& c) {
        const auto owner = ownerOf(c, aid);
        if (!owner || *owner != ownerId) return Outcome::NotFound;
        if (*owner != userId) return Outcome::Forbidden;
        c.prepare("DELETE FROM recordings WHERE aid = ?").bind(1, aid).run();
        return Outcome::Done;
    });
}

// Moves aid to just after after, or, when after is 0, just before before. Each nonzero id must
// exist and be the user's. With both 0, find(0) matches no row and the recording goes to the end.
Outcome Store::reorder(int64_t userId, int64_t aid, int64_t after, int64_t before) {
    return db_.write([&](Connection& c) {
        for (int64_t named : {aid, after, before}) {
            if (named == 0) continue;
            const auto owner = ownerOf(c, named);
            if (!owner) return Outcome::NotFound;
            if (*owner != userId) return Outcome::Forbidden;
        }
        // Placing a recording next to itself changes nothing.
        if (aid == after || aid == before) return Outcome::Done;

        // The whole list in its current order. After the move it is renumbered 0 to n-1.
        std::vector<std::pair<int64_t, int64_t>> order;  // aid, old position
        auto rows = c.prepare(
            "SELECT aid, position FROM recordings WHERE owner_id = ? ORDER BY position, aid");
        rows.bind(1, userId);
        while (rows.step()) order.emplace_back(rows.integer(0), rows.integer(1));

        const auto find = [&](int64_t wanted) {
            return std::find_if(order.begin(), order.end(),
                                [&](const auto& entry) { return entry.first == wanted; });
        };
        // Copied before the erase, which invalidates the iterator. find runs again after the
        // erase, on the shortened list.
        const auto moved = *find(aid);
        order.erase(find(aid));
        if (after != 0) {
            order.insert(find(after) + 1, moved);
        } else {
            order.insert(find(before), moved);
        }

        auto update = c.prepare("UPDATE recordings SET position = ? WHERE aid = ?");
        for (size_t i = 0; i < order.size(); ++i) {
            // Only rows whose position changes are written. After the first reorder of a list
            // numbered from 1, every row shifts down by one, so all of them are written.
            if (order[i].second == static_cast<int64_t>(i)) continue;
            update.bind(1, static_cast<int64_t>(i)).bind(2, order[i].first);
            update.run();
            update.reset();
        }
        return Outcome::Done;
    });
}

// albumId 0 takes the recordings out of any album. The album and every aid are checked before any
// update, so a failing id leaves all rows unchanged. An empty list only checks the album.
Outcome Store::moveToAlbum(int64_t userId, int64_t albumId, const std::vector<int64_t>& aids) {
    return db_.write([&](Connection& c) {
        if (albumId != 0) {
            auto s = c.prepare("SELECT owner_id FROM albums WHERE album_id = ?");
            s.bind(1, albumId);
            if (!s.step()) return Outcome::NotFound;
            if (s.integer(0) != userId) return Outcome::Forbidden;
        }
        for (int64_t aid : aids) {
            const auto owner = ownerOf(c, aid);
            if (!owner) return Outcome::NotFound;
            if (*owner != userId) return Outcome::Forbidden;
        }
        auto update = c.prepare("UPDATE recordings SET album_id = ? WHERE aid = ?");
        for (int64_t aid : aids) {
            if (albumId == 0) {
                update.bindNull(1);
            } else {
                update.bind(1, albumId);
            }
            update.bind(2, aid);
            update.run();
            update.reset();
        }
        return Outcome::Done;
    });
}

// No check on the title; returns the new album_id.
int64_t Store::addAlbum(int64_t userId, std::string_view title) {
    return db_.write([&](Connection& c) {
        c.prepare("INSERT INTO albums (owner_id, title) VALUES (?, ?)")
            .bind(1, userId)
            .bind(2, title)
            .run();
        return c.lastInsertId();
    });
}

// Only the album's owner may delete it. The explicit NULL update does not rely on ON DELETE SET
// NULL, which SQLite applies only when foreign-key enforcement is on.
Outcome Store::deleteAlbum(int64_t userId, int64_t albumId) {
    return db_.write([&](Connection& c) {
        auto s = c.prepare("SELECT owner_id FROM albums WHERE album_id = ?");
        s.bind(1, albumId);
        if (!s.step()) return Outcome::NotFound;
        if (s.integer(0) != userId) return Outcome::Forbidden;
        // The members stay in the account's list, outside any album.
        c.prepare("UPDATE recordings SET album_id = NULL WHERE album_id = ?")
            .bind(1, albumId)
            .run();
        c.prepare("DELETE FROM albums WHERE album_id = ?").bind(1, albumId).run();
        return Outcome::Done;
    });
}

// NotFound for a missing album, Forbidden for another owner's; otherwise the title is replaced as
// given.
Outcome Store::renameAlbum(int64_t userId, int64_t albumId, std::string_view title) {
    return db_.write([&](Connection& c) {
        auto s = c.prepare("SELECT owner_id FROM albums WHERE album_id = ?");
        s.bind(1, albumId);
        if (!s.step()) return Outcome::NotFound;
        if (s.integer(0) != userId) return Outcome::Forbidden;
        // Resets the ownership read before the update runs on the same connection.
        s.reset();
        c.prepare("UPDATE albums SET title = ? WHERE album_id = ?")
            .bind(1, title)
            .bind(2, albumId)
            .run();
        return Outcome::Done;
    });
}

// Appends count generated recordings after the user's last position, all in one write. For i = 100
// the artist is "Load Artist 3" (100 % 97) and the title is "Track 100 - Take 0".
void Store::populate(int64_t userId, int64_t count) {
    db_.write([&](Connection& c) {
        auto last =
            c.prepare("SELECT coalesce(max(position), 0) FROM recordings WHERE owner_id = ?");
        last.bind(1, userId);
        int64_t position = last.step() ? last.integer(0) : 0;
        for (int64_t i = 0; i < count; ++i) {
            const std::string artist = "Load Artist " + std::to_string(i % 97);
            const std::string title =
                "Track " + std::to_string(i) + " - Take " + std::to_string(i % 5);
            insertRecording(c, userId, artist, title, ++position, std::nullopt);
        }
    });
}

// Value stored under key, or nullopt when the key has none.
std::optional<std::string> Store::meta(std::string_view key) {
    return db_.read([&](Connection& c) -> std::optional<std::string> {
        auto s = c.prepare("SELECT value FROM meta WHERE key = ?");
        s.bind(1, key);
        if (!s.step()) return std::nullopt;
        return s.text(0);
    });
}

// INSERT OR REPLACE overwrites an existing value for the same key.
void Store::setMeta(std::string_view key, std::string_view value) {
    db_.write([&](Connection& c) {
        c.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)")
            .bind(1, key)
            .bind(2, value)
            .run();
    });
}

}  // namespace plastinka::service
