#include "core/ServiceConfig.h"

namespace plastinka::inline core {

std::optional<ServiceConfig> ServiceConfig::forService(const std::string& url, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<ServiceConfig> {
        if (error) *error = "--service " + url + ": " + why;
        return std::nullopt;
    };
    std::string base = url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::size_t schemeEnd = base.find("://");
    if (schemeEnd == std::string::npos) return fail("not an absolute address");
    std::string scheme = base.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") return fail("only http and https are spoken");
    std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = base.find_first_of("/?#", authorityStart);
    if (authorityEnd != std::string::npos && base[authorityEnd] != '/') {
        return fail("a base address has no query or fragment");
    }
    std::string authority = base.substr(authorityStart, authorityEnd == std::string::npos
                                                            ? std::string::npos
                                                            : authorityEnd - authorityStart);
    if (authority.find('@') != std::string::npos) return fail("no user information, please");
    // The host without its port ("127.0.0.1", "::1" without brackets).
    std::string host;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos) return fail("unclosed bracket in the host");
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty()) return fail("no host");

    ServiceConfig config;
    config.apiBase = base + "/method/";
    config.authorizePage = base + "/authorize";
    config.redirectPage = base + "/blank.html";
    config.domainName = host;
    config.loginHost = host;
    // As the host and port stand in an address ("127.0.0.1:8443"), so the
    // "/login" rule matches the local service's own login page.
    config.loginAddressHost = authority;
    return config;
}

std::string ServiceConfig::authorizationURL() const {
    // The redirect address goes in as it stands: the service compares it
    // with the registered one character for character.
    return authorizePage + "?client_id=" + clientId +
           "&scope=audio,offline&redirect_uri=" + redirectPage + "?test=" + redirectPage +
           "&display=touch&response_type=token";
}

}  // namespace plastinka::core
