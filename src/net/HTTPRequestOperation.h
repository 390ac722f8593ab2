#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/ResponseValue.h"
#include "net/URLConnectionOperation.h"

namespace plastinka::inline net {

inline constexpr const char* kNetworkingErrorDomain = "org.plastinka.networking.error";

// An operation that judges the answer: its status code must be acceptable
// (200-299) and, for kinds that name acceptable content types, so must its
// MIME type. Exactly one of success and failure then runs on the main
// queue, or neither when the operation was cancelled.
class HTTPRequestOperation : public URLConnectionOperation {
  public:
    using SuccessCallback =
        std::function<void(HTTPRequestOperation& operation, const ResponseValue& value)>;
    using FailureCallback =
        std::function<void(HTTPRequestOperation& operation, const ErrorRecord& error)>;

    static std::shared_ptr<HTTPRequestOperation> create(MainQueue& mainQueue, URLRequest request);

    static const OperationKind& kind();
    const OperationKind& operationKind() const override { return kind(); }
    // This kind itself answers no: it names no content types to match.
    static bool canProcessRequest(const URLRequest& request);

    // The class-level sets; an empty content-type set accepts any type.
    static const std::set<long>& defaultAcceptableStatusCodes();
    virtual const std::set<long>& acceptableStatusCodes() const {
        return defaultAcceptableStatusCodes();
    }
    virtual const std::vector<std::string>& acceptableContentTypes() const;

    bool hasAcceptableStatusCode() const;
    bool hasAcceptableContentType() const;

    // The status or content-type failure (made once, after the response is
    // known), else the connection's failure, else none.
    std::optional<ErrorRecord> error() const override;

    // Sets the completion action: on finishing, unless cancelled, success
    // with this kind's value or failure with error(), on the main queue.
    virtual void setCompletionBlockWithSuccess(SuccessCallback success, FailureCallback failure);

    std::int64_t totalContentLength() const { return totalContentLength_; }
    std::int64_t offsetContentLength() const { return offsetContentLength_; }

  protected:
    HTTPRequestOperation(MainQueue& mainQueue, URLRequest request);

    void responseDidArrive(const URLResponse& response) override;
    // The value handed to success (main thread).
    virtual ResponseValue successValue() {
        return ResponseValue{&responseData(), nullptr, nullptr};
    }
    std::optional<ErrorRecord> httpError() const;

    // Hand the callback to the main queue (it runs once, so it is moved).
    void dispatchSuccess(SuccessCallback success);
    void dispatchFailure(FailureCallback failure, const ErrorRecord& error);

  private:
    mutable std::optional<std::optional<ErrorRecord>> HTTPError_;
    std::int64_t totalContentLength_ = -1;
    std::int64_t offsetContentLength_ = 0;
};

// "200-299", or runs like "200,204-206" for other sets.
std::string describeStatusCodes(const std::set<long>& codes);
// The content types as a set prints them.
std::string describeContentTypes(const std::vector<std::string>& types);

}  // namespace plastinka::net
