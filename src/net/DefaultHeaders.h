#pragma once

#include <string>
#include <vector>

namespace plastinka::inline net {

// The pieces of the default request headers that come from the system.
struct ClientIdentity {
    std::string applicationId = "plastinka";
    std::string applicationVersion;  // the build's version
    std::string systemName;          // uname: "Linux"
    std::string systemVersion;       // uname: the kernel release
    std::string machine;             // uname: "x86_64"
    double screenScale = 1.0;
    std::vector<std::string> preferredLanguages;  // e.g. {"ru-RU", "en-US"}

    // The identity of this process: the build's version, uname, the user's
    // languages (from LANGUAGE / LC_ALL / LC_MESSAGES / LANG), and the given
    // screen scale (1.0 when not positive).
    static ClientIdentity current(double screenScale = 1.0);
};

// "ru-RU, en-US, en-us;q=0.8" (just "en-us;q=0.8" behind an empty list).
std::string acceptLanguageHeader(const std::vector<std::string>& languages);

// "plastinka/0.1.0 (unknown, Linux 6.1.0, x86_64, Scale/1.000000)"
std::string userAgentHeader(const ClientIdentity& identity);

}  // namespace plastinka::net
