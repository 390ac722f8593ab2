/*
 * Builds requests against a base address and runs them through operations chosen from a registered
 * list. requestWithMethod turns a method, path and parameters into a URLRequest that carries the
 * default headers. HTTPRequestOperationWithRequest picks the operation kind and sets its
 * callbacks, and enqueueHTTPRequestOperation hands the operation to the client's queue. The
 * constructor fixes the Accept-Encoding, Accept-Language and User-Agent headers from a given or
 * current identity and may start following the base host's reachability. Reachability reports
 * reach the client only through shared status and callback cells that the watcher holds weakly, so
 * a report arriving after the client is gone does nothing.
 */
#include "net/HTTPClient.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "net/NotificationCenter.h"
#include "net/URLResolution.h"
#include "platform/Log.h"
#include "platform/transport/ReachabilityFlags.h"
#include "platform/transport/ReachabilityTarget.h"

namespace plastinka::inline net {

namespace {

// Without a GUI application, as in a console or test run, or without a primary screen, the scale
// is 1.0.
double screenScale() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !QGuiApplication::primaryScreen()) return 1.0;
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// Maps transport flags to the status that networkReachabilityStatus reports. Unreachable, or
// needing a connection first, gives 0; otherwise cellular gives 1 and any other path gives 2.
int clientStatusForFlags(std::uint32_t flags) {
    bool reachable = flags & kReachabilityFlagReachable;
    bool needsConnection = flags & kReachabilityFlagConnectionRequired;
    if (!reachable || needsConnection) return 0;
    return (flags & kReachabilityFlagIsCellular) ? 1 : 2;
}

// Joins the pairs in their given order as key=value&key=value, escaping both sides. Duplicate keys
// are kept, and an empty list gives an empty string.
std::string queryString(const HTTPClient::Parameters& parameters) {
    std::string query;
    for (const auto& [key, value] : parameters) {
        if (!query.empty()) query += "&";
        query += percentEscape(key) + "=" + percentEscape(value);
    }
    return query;
}

}  // namespace

std::string percentEscape(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : text) {
        // ASCII by value, not std::isalnum: the program runs in the user's
        // locale, and in a single-byte one (KOI8-R, CP1251) isalnum would pass
        // the bytes of Cyrillic letters through unescaped.
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            // c >> 4 picks the first hex digit and c & 15 the second, so a space (32) becomes %20
            // and each byte of a multi-byte UTF-8 letter gets its own %XX.
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    return escaped;
}

std::string hostOfURL(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    auto start = scheme + 3;
    auto end = url.find_first_of("/?#", start);
    std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto at = authority.rfind('@');
    // The last @ ends the user information, so an @ inside a user name does not cut the host.
    if (at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
    }
    auto colon = authority.find(':');
    return authority.substr(0, colon);
}

HTTPClient::HTTPClient(MainQueue& mainQueue, std::string baseURL, HTTPClientOptions options)
    : mainQueue_(mainQueue),
      baseURL_(std::move(baseURL)),
      options_(std::move(options)),
      operationQueue_(OperationQueue::create(kMaxConcurrentOperations)),
      reachabilityStatus_(std::make_shared<int>(-1)),
      statusBlock_(std::make_shared<std::function<void(int)>>()) {
    ClientIdentity identity =
        options_.identity ? *options_.identity : ClientIdentity::current(screenScale());
    setDefaultHeader("Accept-Encoding", "gzip");
    setDefaultHeader("Accept-Language", acceptLanguageHeader(identity.preferredLanguages));
    setDefaultHeader("User-Agent", userAgentHeader(identity));
    // Runs after the headers are set. With monitoring off, the status stays at -1.
    if (options_.monitorReachability) startMonitoringNetworkReachability();
}

HTTPClient::~HTTPClient() {
    // Releasing the watcher first stops new reports. Clearing the shared callback means a report
    // already posted calls nothing.
    networkReachability_.reset();
    *statusBlock_ = nullptr;
}

void HTTPClient::startMonitoringNetworkReachability() {
    std::string host = hostOfURL(baseURL_);
    networkReachability_ = ReachabilityTarget::withHostName(host);
    if (!networkReachability_) return;
    // The report keeps only weak references, so it keeps neither cell alive. Once the client is
    // destroyed, lock() fails and the report is dropped.
    std::weak_ptr<int> status = reachabilityStatus_;
    std::weak_ptr<std::function<void(int)>> block = statusBlock_;
    NotificationCenter* center = options_.notifications;
    const void* owner = this;  // identifies the poster; never dereferenced
    auto report = [status, block, center, owner](std::uint32_t flags) {
        auto value = status.lock();
        if (!value) return;  // the client is gone
        *value = clientStatusForFlags(flags);
        if (auto callback = block.lock(); callback && *callback) (*callback)(*value);
        if (center) center->post(kNetworkingReachabilityDidChangeNotification, owner, *value);
    };
    // A watch that cannot start is only logged. The status then stays at -1 unless the
    // numeric-host report below sets it.
    if (!networkReachability_->watch(mainQueue_, report)) {
        log::warning("network: reachability of " + host + " cannot be followed");
    }
    if (networkReachability_->isNumeric()) {
        // A numeric host is judged at once; its status is reported once at start.
        auto flags = networkReachability_->flags().value_or(0);
        // Posted rather than called, so the callback and notification run on the main queue after
        // the constructor has returned, by which time a status block may have been set.
        mainQueue_.post([report, flags] { report(flags); });
    }
}

void HTTPClient::setReachabilityStatusChangeBlock(std::function<void(int)> block) {
    *statusBlock_ = std::move(block);
}

// Registering a kind again first removes its old entry, so each kind appears once and the newest
// sits at the front.
bool HTTPClient::registerHTTPOperationClass(const OperationKind& kind) {
    if (!kind.derivesFrom(HTTPRequestOperation::kind())) return false;
    unregisterHTTPOperationClass(kind);
    registered_.insert(registered_.begin(), &kind);
    return true;
}

void HTTPClient::unregisterHTTPOperationClass(const OperationKind& kind) {
    std::erase(registered_, &kind);
}

std::vector<std::string> HTTPClient::registeredHTTPOperationClassNames() const {
    std::vector<std::string> names;
    for (const auto* kind : registered_) names.emplace_back(kind->name);
    return names;
}

void HTTPClient::setDefaultHeader(const std::string& header, std::optional<std::string> value) {
    if (value) {
        defaultHeaders_[header] = std::move(*value);
    } else {
        defaultHeaders_.erase(header);
    }
}

std::optional<std::string> HTTPClient::defaultValueForHeader(const std::string& header) const {
    auto it = defaultHeaders_.find(header);
    if (it == defaultHeaders_.end()) return std::nullopt;
    return it->second;
}

void HTTPClient::setAuthorizationHeaderWithToken(const std::string& token) {
    setDefaultHeader("Authorization", "Token token=\"" + token + "\"");
}

URLRequest HTTPClient::requestWithMethod(const std::string& method, const std::string& path,
                                         const Parameters& parameters) const {
    URLRequest request;
    request.method = method;
    request.url = resolveURL(baseURL_, path);
    request.headers = defaultHeaders_;
    request.timeoutInterval = kRequestTimeoutInterval;
    request.caFile = options_.caFile;
    if (!parameters.empty()) {
        std::string query = queryString(parameters);
        // Example: GET "/search" with {{"q","a b"}} gives ".../search?q=a%20b". A URL that already
        // has a query is extended with & instead.
        if (method == "GET" || method == "HEAD" || method == "DELETE") {
            request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + query;
        } else {
            // Any other method, POST among them, sends the same string as a form body and
            // overrides any default Content-Type.
            request.headers["Content-Type"] = "application/x-www-form-urlencoded; charset=utf-8";
            request.body = query;
        }
    }
    return request;
}

std::shared_ptr<HTTPRequestOperation> HTTPClient::HTTPRequestOperationWithRequest(
    URLRequest request, SuccessCallback success, FailureCallback failure) {
    std::shared_ptr<HTTPRequestOperation> operation;
    // The earliest registration is asked first.
    for (auto it = registered_.rbegin(); it != registered_.rend() && !operation; ++it) {
        const OperationKind* kind = *it;
        if (kind->make && kind->canProcessRequest && kind->canProcessRequest(request)) {
            // The request is moved only when a kind accepts, so the fallback below still receives
            // it intact.
            operation = kind->make(mainQueue_, std::move(request));
        }
    }
    // When nothing is registered, or no kind accepts, a plain HTTP operation is used.
    if (!operation) operation = HTTPRequestOperation::create(mainQueue_, std::move(request));
    operation->setNotificationCenter(options_.notifications);
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
    return operation;
}

void HTTPClient::enqueueHTTPRequestOperation(std::shared_ptr<HTTPRequestOperation> operation) {
    // Returns at once: the operation starts when the queue has a free slot.
    operationQueue_->addOperation(std::move(operation));
}

void HTTPClient::getPath(const std::string& path, const Parameters& parameters,
                         SuccessCallback success, FailureCallback failure) {
    URLRequest request = requestWithMethod("GET", path, parameters);
    enqueueHTTPRequestOperation(HTTPRequestOperationWithRequest(
        std::move(request), std::move(success), std::move(failure)));
}

}  // namespace plastinka::net
