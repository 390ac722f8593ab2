#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Api.h"
#include "Credentials.h"
#include "RateLimiter.h"
#include "Response.h"
#include "Store.h"

namespace plastinka::service::subsonic {

struct Caller {
    int64_t userId = 0;
    std::string login;
};

// Who a request comes from, by any of the API's ways of signing in:
//   u + p            the account's password or its app password, clear or "enc:" hex;
//   u + t + s        t = md5(app password + s), for accounts that have one;
//   apiKey           a key made with --add-api-key (no u with it).
// Failed attempts are limited per client address as on the sign-in page (20
// at once, then one every 3 s); requests that succeed cost nothing, so a
// client syncing a library is never held up. Throws ApiError on refusal.
class Authenticator {
  public:
    Authenticator(Store& store, Credentials& credentials);

    Caller authenticate(const Params& params, const std::string& address);

  private:
    std::optional<int64_t> checkPassword(const std::string& login, const std::string& password);

    Store& store_;
    Credentials& credentials_;
    RateLimiter failures_{20, std::chrono::milliseconds(3000)};

    // Passwords already checked, for a few minutes: the account password is
    // a deliberately slow hash, and clients send it with every request. Only
    // a salted digest of each is kept, in memory.
    struct Checked {
        std::string digest;
        int64_t userId;
        std::chrono::steady_clock::time_point until;
    };
    std::mutex cacheMutex_;
    std::unordered_map<std::string, Checked> checked_;
    const std::string cacheSalt_;
};

}  // namespace plastinka::service::subsonic
