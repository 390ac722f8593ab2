#pragma once

#include <map>
#include <string>

namespace plastinka::inline platform {

// What went wrong, in the form every layer reports it: a domain naming the
// layer ("URLErrorDomain", "JKErrorDomain", ...), a code within that domain,
// a human-readable description, and optional details keyed by name (the
// failing address, a location in a parsed text, ...).
struct ErrorRecord {
    std::string domain;
    long code = 0;
    std::string description;
    std::map<std::string, std::string> userInfo;

    std::string detail(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? std::string() : it->second;
    }
};

// The line a failed request is logged with: "Error Code: <code> -
// <description>".
inline std::string failureLine(const ErrorRecord& error) {
    return "Error Code: " + std::to_string(error.code) + " - " + error.description;
}

}  // namespace plastinka::platform
