#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Database.h"

namespace plastinka::service {

struct Account {
    int64_t userId = 0;
    std::string firstName;
    std::string lastName;
};

struct Recording {
    int64_t aid = 0;
    int64_t ownerId = 0;
    std::string artist;
    std::string title;
    int duration = 0;
    std::optional<int64_t> albumId;
    std::string albumTitle;         // of the album it is in, when it is in one
    std::string extension = "mp3";  // of its stream address: a music file's own, else mp3
};

struct Album {
    int64_t albumId = 0;
    int64_t ownerId = 0;
    std::string title;
};

// What an editing call did. NotFound: a named recording or album does not
// exist for this account; Forbidden: it belongs to someone else.
enum class Outcome { Done, NotFound, Forbidden };

// The service's state: accounts, tokens, sessions, recordings (each account's
// list is its recordings ordered by position), albums and their members (a
// recording's album_id), and the catalogue (recordings of every account,
// searched by a case-folded copy of artist and title).
class Store {
  public:
    explicit Store(Database& db);

    void createSchema();

    // Accounts and sign-in.
    int64_t addAccount(int64_t userId, std::string_view login, std::string_view password,
                       std::string_view firstName, std::string_view lastName);
    std::optional<Account> account(int64_t userId);
    // Sets the password of the account with this login, making the account
    // (named after its login) when there is none; answers its user id.
    int64_t setPassword(std::string_view login, std::string_view password);
    std::optional<int64_t> userForLogin(std::string_view login);
    std::optional<std::string> loginOf(int64_t userId);
    std::optional<int64_t> checkPassword(std::string_view login, std::string_view password);

    // Tokens and page sessions are random; only their SHA-256 is stored.
    std::string issueToken(int64_t userId, int64_t lifetimeSeconds);
    std::optional<int64_t> userForToken(std::string_view token);
    std::string openSession(int64_t userId, int64_t lifetimeSeconds);
    std::optional<int64_t> userForSession(std::string_view session);

    // Reading.
    std::vector<Recording> list(int64_t ownerId, std::optional<int64_t> albumId, int64_t offset,
                                int64_t count);
    std::optional<Recording> recording(int64_t aid);
    std::vector<Album> albums(int64_t ownerId);
    std::optional<Album> album(int64_t albumId);
    // Matches the case-folded query inside "artist title" (and the album of
    // a music file); answers the total number of matches and one page of
    // them. A trigram index answers queries of three letters or more.
    std::pair<int64_t, std::vector<Recording>> search(std::string_view query, int64_t offset,
                                                      int64_t count);

    // Editing, each one transaction.
    int64_t addRecording(int64_t ownerId, std::string_view artist, std::string_view title,
                         std::optional<int64_t> albumId);
    std::optional<int64_t> addCopy(int64_t userId, int64_t aid, int64_t ownerId);
    Outcome remove(int64_t userId, int64_t aid, int64_t ownerId);
    Outcome reorder(int64_t userId, int64_t aid, int64_t after, int64_t before);
    Outcome moveToAlbum(int64_t userId, int64_t albumId, const std::vector<int64_t>& aids);
    int64_t addAlbum(int64_t userId, std::string_view title);
    Outcome deleteAlbum(int64_t userId, int64_t albumId);
    Outcome renameAlbum(int64_t userId, int64_t albumId, std::string_view title);
    // Adds count generated recordings to an account's list (load tests).
    void populate(int64_t userId, int64_t count);

    std::optional<std::string> meta(std::string_view key);
    void setMeta(std::string_view key, std::string_view value);

  private:
    Database& db_;
};

}  // namespace plastinka::service
