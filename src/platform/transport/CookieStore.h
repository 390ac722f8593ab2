#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plastinka::inline platform::inline transport {

// One HTTP cookie as the URL connection keeps it.
struct Cookie {
    std::string domain;  // "vk.com", or ".vk.com" when it also applies to subdomains
    std::string name;
    std::string value;
    std::string path = "/";
    std::int64_t expires = 0;  // seconds since the Unix epoch; 0 for a session cookie
    bool secure = false;
    bool httpOnly = false;
};

// The process's cookie storage, shared by every URL connection that handles
// cookies (they all see and update the same jar). The sign-in web view keeps
// its own store in step with this one through this interface.
//
// Every call is safe from any thread and takes effect before it returns; the
// calls are serialised with the transfers on the network thread, so a list
// never shows a half-applied change.
class CookieStore {
  public:
    // The one store of the process, made on first use.
    static CookieStore& shared();

    // All cookies currently held (expired ones are dropped first).
    std::vector<Cookie> cookies();

    // The cookies whose domain is `domain` or a subdomain of it
    // ("vk.com" matches "vk.com", ".vk.com" and "login.vk.com").
    std::vector<Cookie> cookiesForDomain(const std::string& domain);

    // Stores a cookie, replacing one with the same domain, path and name.
    // Returns false when the cookie is unusable (empty domain or name, or a
    // tab or line break in any field).
    bool setCookie(const Cookie& cookie);

    // Deletes every cookie whose domain is `domain` or a subdomain of it.
    void deleteCookiesForDomain(const std::string& domain);

    // Deletes every cookie.
    void deleteAllCookies();

    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    struct Impl;

  private:
    CookieStore();
    ~CookieStore();
    std::unique_ptr<Impl> impl_;
};

}  // namespace plastinka::platform::transport
