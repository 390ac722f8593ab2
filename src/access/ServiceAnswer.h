#pragma once

#include <optional>
#include <string>

#include "json/Value.h"

namespace plastinka::inline access {

// What one answer of the service holds, decided in one place: its
// "response", the service's refusal ("error" with "error_msg"), a body that
// was not JSON, or JSON holding neither.
struct ServiceAnswer {
    enum class Kind { Response, Error, NotJson, Neither };

    Kind kind = Kind::Neither;
    // The "response" value inside the answer read (Response only); valid as
    // long as that answer is.
    const json::Value* response = nullptr;
    // Why it is not a response, for the log and the overlay: the service's
    // own message for a refusal ("(null)" when it gave none), else what was
    // wrong with the answer.
    std::string failure;

    static ServiceAnswer read(const std::optional<json::Value>& answer);
    bool ok() const { return kind == Kind::Response; }
};

}  // namespace plastinka::access
