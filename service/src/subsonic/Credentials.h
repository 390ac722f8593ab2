#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Database.h"

namespace plastinka::service::subsonic {

// The secrets the Subsonic face accepts besides an account's own password.
//
// API keys are random and stored only as their SHA-256, like the service's
// tokens. App passwords exist for the API's older token sign-in, t =
// md5(password + salt): the server must read the password back to check it,
// so it is kept sealed (AES-256-GCM) under a key in a file of the data folder
// readable only by its owner. A stolen database alone reveals nothing; a
// stolen data folder reveals the app passwords, never the account passwords
// (which stay salted PBKDF2 hashes).
class Credentials {
  public:
    Credentials(Database& db, std::string dataDir);

    void createSchema();

    // A new key for the account; answers the key, which is shown once.
    std::string addApiKey(int64_t userId);
    std::optional<int64_t> userForApiKey(std::string_view key);

    void setAppPassword(int64_t userId, std::string_view password);
    std::optional<std::string> appPassword(int64_t userId);

  private:
    std::string key();  // the sealing key, made on first use

    Database& db_;
    std::string keyFile_;
};

}  // namespace plastinka::service::subsonic
