/*
 * Reads and edits libcurl's shared cookie jar through one private easy handle bound to the share.
 * Each jar access runs through runAndWait on the network thread, so callers on any thread wait for
 * the result. Cookies move in and out as lines of curl's Netscape format. Filtering by domain and
 * deleting by domain are done on parsed lists here.
 */
#include "platform/transport/CookieStore.h"

#include <ctime>
#include <sstream>

#include "platform/Log.h"
#include "platform/transport/NetworkThreadImpl.h"

namespace plastinka::inline platform::inline transport {

namespace {

// Leading dots are stripped from both sides. The cookie's domain must then equal the wanted one,
// or end with it right after a dot. So "a.example.com" matches "example.com", but "badexample.com"
// does not.
bool domainMatches(std::string cookieDomain, const std::string& domain) {
    if (!cookieDomain.empty() && cookieDomain.front() == '.') cookieDomain.erase(0, 1);
    std::string wanted = domain;
    if (!wanted.empty() && wanted.front() == '.') wanted.erase(0, 1);
    if (cookieDomain.size() < wanted.size()) return false;
    if (cookieDomain == wanted) return true;
    return cookieDomain.size() > wanted.size() &&
           cookieDomain.compare(cookieDomain.size() - wanted.size(), wanted.size(), wanted) == 0 &&
           cookieDomain[cookieDomain.size() - wanted.size() - 1] == '.';
}

// One line of curl's Netscape cookie format:
// domain, subdomains flag, path, secure flag, expiry, name, value.
bool parseLine(const std::string& line, Cookie& cookie) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        // npos as the length takes the rest of the line for the last field.
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (fields.size() < 7) return false;
    cookie = Cookie{};
    std::string domain = fields[0];
    const std::string httpOnlyPrefix = "#HttpOnly_";
    // curl marks HttpOnly cookies by prefixing the domain with this text rather than using a
    // separate field.
    if (domain.compare(0, httpOnlyPrefix.size(), httpOnlyPrefix) == 0) {
        cookie.httpOnly = true;
        domain.erase(0, httpOnlyPrefix.size());
    }
    // The subdomains flag is kept as a leading dot in Cookie::domain, which formatLine turns back
    // into TRUE.
    if (fields[1] == "TRUE" && !domain.empty() && domain.front() != '.') domain.insert(0, ".");
    cookie.domain = domain;
    cookie.path = fields[2];
    cookie.secure = fields[3] == "TRUE";
    try {
        cookie.expires = std::stoll(fields[4]);
    } catch (...) {
        cookie.expires = 0;
    }
    cookie.name = fields[5];
    cookie.value = fields[6];
    return true;
}

std::string formatLine(const Cookie& cookie) {
    std::ostringstream line;
    if (cookie.httpOnly) line << "#HttpOnly_";
    bool subdomains = cookie.domain.front() == '.';
    line << cookie.domain << '\t' << (subdomains ? "TRUE" : "FALSE") << '\t'
         << (cookie.path.empty() ? "/" : cookie.path) << '\t' << (cookie.secure ? "TRUE" : "FALSE")
         << '\t' << cookie.expires << '\t' << cookie.name << '\t' << cookie.value;
    return line.str();
}

bool usable(const Cookie& cookie) {
    auto clean = [](const std::string& text) {
        // A tab or line break would split the Netscape line that formatLine builds into the wrong
        // fields or lines.
        return text.find_first_of("\t\r\n") == std::string::npos;
    };
    return !cookie.domain.empty() && !cookie.name.empty() && clean(cookie.domain) &&
           clean(cookie.name) && clean(cookie.value) && clean(cookie.path);
}

}  // namespace

// A private easy handle attached to the cookie share: curl reads and edits
// the shared jar through it. Used on the network thread only.
struct CookieStore::Impl {
    CURL* easy = nullptr;

    // Without libcurl (it could not be loaded) there is no jar: nothing is
    // held, and what is set is dropped.
    std::vector<Cookie> list() {
        std::vector<Cookie> result;
        if (!easy) return result;
        curl_slist* lines = nullptr;
        if (curlGetinfo(easy, CURLINFO_COOKIELIST, &lines) != CURLE_OK) return result;
        auto now = static_cast<std::int64_t>(std::time(nullptr));
        for (curl_slist* line = lines; line; line = line->next) {
            Cookie cookie;
            // Expired cookies are left out; the expiry is compared as Unix seconds against the
            // current time.
            if (parseLine(line->data, cookie) && (cookie.expires == 0 || cookie.expires > now)) {
                result.push_back(std::move(cookie));
            }
        }
        curl().slist_free_all(lines);
        return result;
    }

    void add(const Cookie& cookie) {
        if (!easy) return;
        curlSetopt(easy, CURLOPT_COOKIELIST, formatLine(cookie).c_str());
    }

    void clear() {
        // "ALL" as the cookie list line empties the whole shared jar, not just this handle's view
        // of it.
        if (easy) curlSetopt(easy, CURLOPT_COOKIELIST, "ALL");
    }
};

CookieStore::CookieStore() : impl_(std::make_unique<Impl>()) {
    auto& thread = NetworkThread::shared();
    thread.runAndWait([&] {
        if (!thread.curlAvailable()) return;
        impl_->easy = curl().easy_init();
        if (!impl_->easy) return;
        // Joining the share and setting an empty cookie file turns on the cookie engine over the
        // shared jar without reading any file.
        curlSetopt(impl_->easy, CURLOPT_SHARE, thread.impl().cookieShare);
        curlSetopt(impl_->easy, CURLOPT_COOKIEFILE, "");
    });
}

CookieStore::~CookieStore() {
    if (impl_->easy) curl().easy_cleanup(impl_->easy);
}

CookieStore& CookieStore::shared() {
    static CookieStore store;
    return store;
}

std::vector<Cookie> CookieStore::cookies() {
    std::vector<Cookie> result;
    NetworkThread::shared().runAndWait([&] { result = impl_->list(); });
    return result;
}

std::vector<Cookie> CookieStore::cookiesForDomain(const std::string& domain) {
    std::vector<Cookie> result;
    for (auto& cookie : cookies()) {
        if (domainMatches(cookie.domain, domain)) result.push_back(std::move(cookie));
    }
    return result;
}

bool CookieStore::setCookie(const Cookie& cookie) {
    if (!usable(cookie)) {
        log::warning("cookies: refused an unusable cookie for \"" + cookie.domain + "\"");
        return false;
    }
    NetworkThread::shared().runAndWait([&] { impl_->add(cookie); });
    return true;
}

void CookieStore::deleteCookiesForDomain(const std::string& domain) {
    // The jar cannot remove cookies by domain, so it is listed, emptied and refilled with the
    // other domains' cookies. Expired ones are not listed, so they are dropped for good. All three
    // steps run in one task on the network thread, so no transfer sees a half-rebuilt jar.
    NetworkThread::shared().runAndWait([&] {
        auto all = impl_->list();
        impl_->clear();
        for (const auto& cookie : all) {
            if (!domainMatches(cookie.domain, domain)) impl_->add(cookie);
        }
    });
}

void CookieStore::deleteAllCookies() {
    NetworkThread::shared().runAndWait([&] { impl_->clear(); });
}

}  // namespace plastinka::platform::transport
