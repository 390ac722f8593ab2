/*
 * Wraps SQLite with a writer connection and a pool of reader connections. Each Connection caches
 * its prepared statements, and Statement is a handle to one of them that resets it on destruction
 * so it can be reused. Database opens the writer first and switches the file to WAL, then opens
 * the readers. Lease lends out an idle reader and hands it back when destroyed.
 */
#include "Database.h"

namespace plastinka::service {
namespace {

[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

}  // namespace

// Resetting and clearing bindings leaves the cached statement ready for the next prepare of the
// same SQL.
Statement::~Statement() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Statement& Statement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view only has to live for this call.
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // fail never returns, so no value is needed after it.
    fail(db_, "step");
}

void Statement::run() {
    while (step()) {
    }
}

// Does the same as the destructor, for reusing one Statement several times in a loop.
void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::text(int column) const { return std::string(textView(column)); }

std::string_view Statement::textView(int column) const {
    // Text is fetched before the byte count, the order SQLite requires. The view stays valid only
    // until the next step or reset, and NULL gives an empty view.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!data) return {};
    return {data, static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Connection::Connection(const std::string& path) {
    // With NOMUTEX, SQLite does not lock the connection itself, so a connection must be used by
    // one thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    // Waits up to 5 s for a locked database instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    // SQLite enforces foreign keys per connection, so every connection switches them on.
    exec("PRAGMA foreign_keys = ON");
}

Connection::~Connection() {
    // Cached statements are finalized before the close, so none are left open.
    for (auto& [sql, statement] : cache_) sqlite3_finalize(statement);
    sqlite3_close(db_);
}

Statement Connection::prepare(const char* sql) {
    // The cache is keyed by the address of the literal: every call site
    // passes a string constant.
    auto found = cache_.find(sql);
    if (found == cache_.end()) {
        sqlite3_stmt* statement = nullptr;
        // PERSISTENT tells SQLite the statement will be reused many times, which suits the cache.
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
            SQLITE_OK) {
            fail(db_, "prepare");
        }
        found = cache_.emplace(sql, statement).first;
    }
    return Statement(db_, found->second);
}

void Connection::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(std::string("exec: ") + message);
    }
}

int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Connection::changes() const { return sqlite3_changes(db_); }

Database::Database(const std::string& path, size_t readers) {
    writer_ = std::make_unique<Connection>(path);
    // WAL lets readers keep reading while the writer writes, and the mode is stored in the file.
    // synchronous NORMAL syncs less often than FULL.
    writer_->exec("PRAGMA journal_mode = WAL");
    writer_->exec("PRAGMA synchronous = NORMAL");
    for (size_t i = 0; i < readers; ++i) {
        readers_.push_back(std::make_unique<Connection>(path));
        idle_.push_back(readers_.back().get());
    }
}

Database::Lease::Lease(Database& database) : db(database) {
    std::unique_lock<std::mutex> lock(db.poolMutex_);
    // Blocks until a reader is idle. Connections are taken from and returned to the back, so the
    // most recently used one is lent first.
    db.poolChanged_.wait(lock, [&] { return !db.idle_.empty(); });
    connection = db.idle_.back();
    db.idle_.pop_back();
}

Database::Lease::~Lease() {
    {
        std::lock_guard<std::mutex> lock(db.poolMutex_);
        db.idle_.push_back(connection);
    }
    // The waiting thread is woken after the mutex is released, so it can take the lock at once.
    db.poolChanged_.notify_one();
}

}  // namespace plastinka::service
