#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Store.h"

namespace plastinka::service {

using Params = std::multimap<std::string, std::string>;

// The JSON API under /method/. Every answer is a JSON text holding either
// {"response": ...} or {"error": {"error_code", "error_msg", "request_params"}}.
//
// Error codes: 3 unknown method; 5 missing, unknown or expired token; 10
// internal failure; 15 access denied (another account's recording or album);
// 100 a missing or invalid parameter (the message names it); 113 unknown user.
class Api {
  public:
    explicit Api(Store& store);

    // method: the name after /method/; token: from the query or the
    // Authorization header, empty when neither had one; baseUrl: this
    // server's address, for stream and photo addresses in the answers.
    std::string call(std::string_view method, const Params& params, std::string_view token,
                     const std::string& baseUrl);

  private:
    Store& store_;
};

// The token carried by an "Authorization: Token token="…"" header, or empty.
std::string tokenFromAuthorizationHeader(std::string_view header);

}  // namespace plastinka::service
