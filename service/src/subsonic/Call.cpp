/*
 * Reads and checks a call's query parameters, and turns each bad or missing value into an ApiError
 * carrying the error code the client sees. Every reader except all goes through optional, so each
 * of them gets the UTF-8 check; all runs the same check over each value of a repeated key. For
 * integer and flag, empty text counts as absent and gives the fallback.
 */
#include "Call.h"

#include <charconv>

#include "Ids.h"
#include "Utf8.h"

namespace plastinka::service::subsonic {

std::optional<std::string> Call::optional(const char* key) const {
    const auto found = params.find(key);
    // An absent key is not an error at this level; required and the callers decide what absence
    // means.
    if (found == params.end()) return std::nullopt;
    if (!isValidUtf8(found->second)) {
        throw ApiError{errors::kGeneric, std::string("Parameter '") + key + "' is not UTF-8 text"};
    }
    return found->second;
}

std::string Call::required(const char* key) const {
    auto value = optional(key);
    if (!value) {
        throw ApiError{errors::kMissingParameter,
                       std::string("Required parameter '") + key + "' is missing"};
    }
    return *value;
}

std::vector<std::string> Call::all(const char* key) const {
    std::vector<std::string> out;
    // The values come back in the order the container holds them, and one bad value refuses the
    // whole call rather than being skipped.
    const auto [first, last] = params.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (!isValidUtf8(it->second)) {
            throw ApiError{errors::kGeneric,
                           std::string("Parameter '") + key + "' is not UTF-8 text"};
        }
        out.push_back(it->second);
    }
    return out;
}

int64_t Call::integer(const char* key, int64_t fallback, int64_t minimum, int64_t maximum) const {
    const auto text = optional(key);
    if (!text || text->empty()) return fallback;
    int64_t value = 0;
    // from_chars takes an optional leading minus but no plus sign or spaces, and the end check
    // rejects trailing text: "12" passes, while "12a", " 12" and a number too large for int64 all
    // throw the same range message.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value < minimum ||
        value > maximum) {
        throw ApiError{errors::kGeneric,
                       std::string("Parameter '") + key + "' must be a whole number from " +
                           std::to_string(minimum) + " to " + std::to_string(maximum)};
    }
    return value;
}

bool Call::flag(const char* key, bool fallback) const {
    const auto text = optional(key);
    if (!text || text->empty()) return fallback;
    // Only these exact lowercase words are accepted; "1" or "True" throw.
    if (*text == "true") return true;
    if (*text == "false") return false;
    throw ApiError{errors::kGeneric, std::string("Parameter '") + key + "' must be true or false"};
}

int64_t Call::id(const char* key, std::string_view kind) const {
    const std::string text = required(key);
    const auto number = parseId(text, kind);
    // An id that parseId does not accept for this kind is answered as a missing item, not as a bad
    // parameter.
    if (!number) throw ApiError{errors::kNotFound, "No such item"};
    return *number;
}

}  // namespace plastinka::service::subsonic
