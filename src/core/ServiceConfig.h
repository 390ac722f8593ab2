#pragma once

#include <optional>
#include <string>

namespace plastinka::inline core {

// Where the service lives and what the player calls itself there. The
// defaults are the real service's; `--service URL` points everything at
// another server speaking the same API (the local service), `--ca FILE`
// adds a certificate authority for its HTTPS.
struct ServiceConfig {
    // The API: an HTTPS address ending in "/method/"; a method name and its
    // query follow it.
    std::string apiBase = "https://api.vk.com/method/";
    // The sign-in pages, over HTTPS.
    std::string authorizePage = "https://oauth.vk.com/authorize";
    std::string redirectPage = "https://oauth.vk.com/blank.html";
    // The name shown in the UI ("Альбомы на %@", "Выйти из %@").
    std::string domainName = "vk.com";
    // The host whose cookies sign-out and a new sign-in delete.
    std::string loginHost = "vk.com";
    // How the domain stands in an address, with its port when it has one:
    // the sign-in page sends the user back when an address holds this
    // followed by "/login".
    std::string loginAddressHost = "vk.com";
    // The application's registered id at the service.
    std::string clientId = "4235711";
    // The maker's web page.
    std::string makerPage = "https://github.com/plastinka-player";
    // An extra certificate authority (PEM) for HTTPS; empty for none.
    std::string caFile;

    // The real service's addresses.
    static ServiceConfig defaults() { return ServiceConfig{}; }

    // Everything derived from one base address ("https://127.0.0.1:8443"):
    // the API at URL/method/, the pages at URL/authorize and URL/blank.html,
    // the domain and login host are the URL's host. Nothing when the address
    // is not an absolute http(s) address with a host; `error` says why.
    static std::optional<ServiceConfig> forService(const std::string& url, std::string* error);

    // The sign-in page address with its query: client_id, scope
    // "audio,offline", redirect_uri (the blank page, "?test=", the blank
    // page again, as it stands), display "touch", response_type "token".
    std::string authorizationURL() const;
};

}  // namespace plastinka::core
