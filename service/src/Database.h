#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plastinka::service {

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One prepared statement borrowed from a connection's cache. Values are only
// ever bound, never pasted into the SQL text. The statement is reset when
// this object goes away, so it can be reused by the next caller.
class Statement {
  public:
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, int64_t value);
    Statement& bind(int index, std::string_view value);
    Statement& bindNull(int index);

    // Runs one step: true when a row is ready, false when done.
    bool step();
    // Runs the statement to its end.
    void run();
    // Makes the statement ready to be bound and run again.
    void reset();

    int64_t integer(int column) const;
    std::string text(int column) const;
    std::string_view textView(int column) const;
    bool isNull(int column) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// A connection with its own statement cache. Used by one thread at a time.
class Connection {
  public:
    explicit Connection(const std::string& path);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Statement prepare(const char* sql);
    void exec(const char* sql);
    int64_t lastInsertId() const;
    int changes() const;

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

// The service's SQLite file in WAL mode: one writer connection behind a mutex
// (every write is one IMMEDIATE transaction) and a small pool of readers that
// run in parallel with it.
class Database {
  public:
    explicit Database(const std::string& path, size_t readers = 4);

    template <typename F>
    auto read(F&& work) {
        Lease lease(*this);
        return work(*lease.connection);
    }

    template <typename F>
    auto write(F&& work) {
        std::lock_guard<std::mutex> lock(writerMutex_);
        writer_->exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work(*writer_))>) {
                work(*writer_);
                writer_->exec("COMMIT");
            } else {
                auto result = work(*writer_);
                writer_->exec("COMMIT");
                return result;
            }
        } catch (...) {
            writer_->exec("ROLLBACK");
            throw;
        }
    }

  private:
    struct Lease {
        explicit Lease(Database& db);
        ~Lease();
        Database& db;
        Connection* connection;
    };

    std::unique_ptr<Connection> writer_;
    std::mutex writerMutex_;
    std::vector<std::unique_ptr<Connection>> readers_;
    std::vector<Connection*> idle_;
    std::mutex poolMutex_;
    std::condition_variable poolChanged_;
};

}  // namespace plastinka::service
