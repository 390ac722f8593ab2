#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/DefaultHeaders.h"
#include "net/HTTPRequestOperation.h"
#include "net/OperationQueue.h"
#include "platform/MainQueue.h"
#include "platform/transport/URLRequest.h"

namespace plastinka::inline platform::inline transport {
class ReachabilityTarget;
}  // namespace plastinka::platform::transport

namespace plastinka::inline net {

class NotificationCenter;

inline constexpr const char* kNetworkingReachabilityDidChangeNotification =
    "org.plastinka.networking.reachability.change";

struct HTTPClientOptions {
    // An extra CA file (PEM) trusted for HTTPS besides the system's.
    std::string caFile;
    // Who the client says it is; the process's own identity when absent.
    std::optional<ClientIdentity> identity;
    // Where the reachability-change notification goes; none by default.
    NotificationCenter* notifications = nullptr;
    // Whether the base host's reachability is followed.
    bool monitorReachability = true;
};

// Builds requests against a base address, chooses the operation kind for
// each, and runs them on its own queue (at most 4 at once). Used from the
// main thread.
class HTTPClient {
  public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    using SuccessCallback = HTTPRequestOperation::SuccessCallback;
    using FailureCallback = HTTPRequestOperation::FailureCallback;

    static constexpr double kRequestTimeoutInterval = 10.0;
    static constexpr int kMaxConcurrentOperations = 4;

    // initWithBaseURL: sets the default headers and starts following the
    // reachability of the base host.
    HTTPClient(MainQueue& mainQueue, std::string baseURL, HTTPClientOptions options = {});
    // Stops following reachability. Operations already queued still run and
    // call back.
    ~HTTPClient();

    const std::string& baseURL() const { return baseURL_; }

    // No (and nothing registered) unless `kind` is the HTTP kind or derives
    // from it; otherwise moves it to the front of the list.
    bool registerHTTPOperationClass(const OperationKind& kind);
    void unregisterHTTPOperationClass(const OperationKind& kind);
    std::vector<std::string> registeredHTTPOperationClassNames() const;

    // Sets, or with no value removes, a header put on every request built
    // from now on.
    void setDefaultHeader(const std::string& header, std::optional<std::string> value);
    std::optional<std::string> defaultValueForHeader(const std::string& header) const;
    const HeaderFields& defaultHeaders() const { return defaultHeaders_; }
    // Authorization: Token token="TOKEN"
    void setAuthorizationHeaderWithToken(const std::string& token);

    // The path resolved against the base address, the default headers, a
    // 10 s time-out. Parameters of GET, HEAD and DELETE go into the query;
    // of other methods into a form body.
    URLRequest requestWithMethod(const std::string& method, const std::string& path,
                                 const Parameters& parameters = {}) const;
    // An operation of the first registered kind (earliest registration first)
    // that will process the request, else of the HTTP kind, with the
    // callbacks set.
    std::shared_ptr<HTTPRequestOperation> HTTPRequestOperationWithRequest(URLRequest request,
                                                                          SuccessCallback success,
                                                                          FailureCallback failure);
    void enqueueHTTPRequestOperation(std::shared_ptr<HTTPRequestOperation> operation);
    // GET of path: request, operation, enqueue.
    void getPath(const std::string& path, const Parameters& parameters, SuccessCallback success,
                 FailureCallback failure);

    OperationQueue& operationQueue() { return *operationQueue_; }

    // -1 until first reported; 0 not reachable; 1 through a cellular path;
    // 2 through any other path.
    int networkReachabilityStatus() const { return *reachabilityStatus_; }
    void setReachabilityStatusChangeBlock(std::function<void(int status)> block);

    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

  private:
    void startMonitoringNetworkReachability();

    MainQueue& mainQueue_;
    std::string baseURL_;
    HTTPClientOptions options_;
    HeaderFields defaultHeaders_;
    std::vector<const OperationKind*> registered_;
    std::shared_ptr<OperationQueue> operationQueue_;
    std::unique_ptr<ReachabilityTarget> networkReachability_;
    // Shared with callbacks already posted, which a released client must
    // not reach.
    std::shared_ptr<int> reachabilityStatus_;
    std::shared_ptr<std::function<void(int)>> statusBlock_;
};

// The host of an absolute address ("" when there is none), without brackets,
// port or user information.
std::string hostOfURL(const std::string& url);
// Percent-escapes every byte outside the unreserved set.
std::string percentEscape(const std::string& text);

}  // namespace plastinka::net
