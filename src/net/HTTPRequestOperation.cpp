/*
 * Implements the operation that judges an HTTP answer. responseDidArrive records the lengths of
 * each response. When the transfer ends, the completion set by setCompletionBlockWithSuccess calls
 * error(). error() first takes httpError's verdict (status code, then content type) and then the
 * connection's own error, and the completion posts one of the two callbacks to the main queue.
 * httpError caches its verdict under the operation's lock only once the operation has finished, so
 * earlier calls recompute it. Nothing is posted, and posted callbacks return without running, when
 * the operation is cancelled or networking has stopped.
 */
#include "net/HTTPRequestOperation.h"

#include <algorithm>
#include <cstdio>

#include "net/NetworkLifetime.h"
#include "platform/transport/URLError.h"

namespace plastinka::inline net {

namespace {

std::shared_ptr<HTTPRequestOperation> makeHTTP(MainQueue& mainQueue, URLRequest request) {
    return HTTPRequestOperation::create(mainQueue, std::move(request));
}

}  // namespace

// A function-local static, so the kind is built once and keeps a stable address for registration
// and comparison. Its parent is URLConnectionOperation's kind.
const OperationKind& HTTPRequestOperation::kind() {
    static const OperationKind kind{"HTTPRequestOperation", &URLConnectionOperation::kind(),
                                    &HTTPRequestOperation::canProcessRequest, &makeHTTP};
    return kind;
}

bool HTTPRequestOperation::canProcessRequest(const URLRequest&) { return false; }

HTTPRequestOperation::HTTPRequestOperation(MainQueue& mainQueue, URLRequest request)
    : URLConnectionOperation(mainQueue, std::move(request)) {}

std::shared_ptr<HTTPRequestOperation> HTTPRequestOperation::create(MainQueue& mainQueue,
                                                                   URLRequest request) {
    // The constructor is protected, so create calls new itself instead of using make_shared.
    return std::shared_ptr<HTTPRequestOperation>(
        new HTTPRequestOperation(mainQueue, std::move(request)));
}

const std::set<long>& HTTPRequestOperation::defaultAcceptableStatusCodes() {
    // Never destroyed: a transfer finishing while the process exits may
    // still judge its answer.
    static const std::set<long>& codes = *[] {
        auto* all = new std::set<long>;
        // Inserts the 100 codes from 200 to 299, which describeStatusCodes prints as "200-299".
        for (long code = 200; code <= 299; ++code) all->insert(code);
        return all;
    }();
    return codes;
}

const std::vector<std::string>& HTTPRequestOperation::acceptableContentTypes() const {
    // Empty, so hasAcceptableContentType accepts any type for this kind. It is never destroyed,
    // like the status set.
    static const std::vector<std::string>& any = *new std::vector<std::string>;
    return any;
}

bool HTTPRequestOperation::hasAcceptableStatusCode() const {
    const auto& response = this->response();
    // With no response yet, the status counts as not acceptable.
    return response && acceptableStatusCodes().count(response->statusCode);
}

bool HTTPRequestOperation::hasAcceptableContentType() const {
    const auto& types = acceptableContentTypes();
    const auto& response = this->response();
    // An empty list passes even before any response is known.
    if (types.empty()) return true;
    return response && std::find(types.begin(), types.end(), response->mimeType) != types.end();
}

void HTTPRequestOperation::responseDidArrive(const URLResponse& response) {
    // A 206 answer only ever continues a resumed download, which the player
    // never asks for.
    if (response.statusCode == 206) return;
    // A fresh response resets the offset, and its expected length becomes the total.
    offsetContentLength_ = 0;
    totalContentLength_ = response.expectedContentLength;
    // Bytes of an earlier response (a server that answered twice) go.
    if (outputStream().bytesWritten() > 0) outputStream().restart();
}

// HTTPError_ is an optional of an optional: the outer one is set once a verdict is cached and the
// inner one holds the error or none. A cached "no error" is thus told apart from "not yet judged".
std::optional<ErrorRecord> HTTPRequestOperation::httpError() const {
    std::lock_guard guard(lock());
    if (HTTPError_) return *HTTPError_;
    const auto& response = this->response();
    if (!response) return std::nullopt;  // not known yet: judged later
    std::optional<ErrorRecord> result;
    // The status is checked first, so a 404 with a wrong type reports only the status. The type is
    // checked only when the body is not empty.
    if (!hasAcceptableStatusCode()) {
        ErrorRecord error;
        error.domain = kNetworkingErrorDomain;
        error.code = URLErrorBadServerResponse;
        // Example: with the default set and a 404 answer, the text reads "Expected status code in
        // (200-299), got 404".
        error.description = "Expected status code in (" +
                            describeStatusCodes(acceptableStatusCodes()) + "), got " +
                            std::to_string(response->statusCode);
        error.userInfo[kURLErrorFailingURLStringKey] = request().url;
        result = error;
    } else if (responseBodyLength() > 0 && !hasAcceptableContentType()) {
        ErrorRecord error;
        error.domain = kNetworkingErrorDomain;
        error.code = URLErrorCannotDecodeContentData;
        error.description =
            "Expected content type " + describeContentTypes(acceptableContentTypes()) + ", got " +
            (response->mimeType.empty() ? std::string("(null)") : response->mimeType);
        error.userInfo[kURLErrorFailingURLStringKey] = request().url;
        result = error;
    }
    // Judged once the exchange has ended, when the body is known.
    if (isFinished()) HTTPError_ = result;
    return result;
}

std::optional<ErrorRecord> HTTPRequestOperation::error() const {
    // An HTTP verdict takes precedence over the connection's error.
    if (auto error = httpError()) return error;
    return URLConnectionOperation::error();
}

void HTTPRequestOperation::dispatchSuccess(SuccessCallback success) {
    // Once the transport has stopped, the main queue may be gone. A
    // cancelled operation never calls back, so it has nothing to hand over
    // (and its owner, the main queue among them, may already be gone).
    if (!success || networkingStopped() || isCancelled()) return;
    // The posted task holds a strong reference, so the operation lives until the callback has run
    // even if its owner drops it.
    auto self = std::static_pointer_cast<HTTPRequestOperation>(shared_from_this());
    mainQueue().post([self = std::move(self), success = std::move(success)] {
        // Checked again on the main queue, because a cancel or shutdown may come between posting
        // and running.
        if (self->isCancelled() || networkingStopped()) return;
        success(*self, self->successValue());
    });
}

void HTTPRequestOperation::dispatchFailure(FailureCallback failure, const ErrorRecord& error) {
    if (!failure || networkingStopped() || isCancelled()) return;
    auto self = std::static_pointer_cast<HTTPRequestOperation>(shared_from_this());
    mainQueue().post([self = std::move(self), failure = std::move(failure), error] {
        if (self->isCancelled() || networkingStopped()) return;
        failure(*self, error);
    });
}

void HTTPRequestOperation::setCompletionBlockWithSuccess(SuccessCallback success,
                                                         FailureCallback failure) {
    // Weak, so the completion stored inside the operation does not keep the operation alive.
    std::weak_ptr<URLConnectionOperation> weak = weak_from_this();
    // The completion runs once: it hands its callbacks on instead of copying.
    setCompletionBlock(
        [weak, success = std::move(success), failure = std::move(failure)]() mutable {
            // The lambda is mutable so that the captured callbacks can be moved out on its single
            // run.
            auto self = std::static_pointer_cast<HTTPRequestOperation>(weak.lock());
            if (!self || self->isCancelled()) return;
            if (auto error = self->error()) {
                self->dispatchFailure(std::move(failure), *error);
            } else {
                self->dispatchSuccess(std::move(success));
            }
        });
}

// Collapses runs of consecutive codes, so {200,201,202,204} gives "200-202,204" and an empty set
// gives "". The inner loop advances while each next code is exactly one more than the last.
std::string describeStatusCodes(const std::set<long>& codes) {
    std::string text;
    auto it = codes.begin();
    while (it != codes.end()) {
        long first = *it;
        long last = first;
        ++it;
        while (it != codes.end() && *it == last + 1) last = *it++;
        if (!text.empty()) text += ",";
        text += std::to_string(first);
        if (last != first) text += "-" + std::to_string(last);
    }
    return text;
}

std::string describeContentTypes(const std::vector<std::string>& types) {
    std::string text = "{(";
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Each type goes on its own indented, quoted line, separated by commas and wrapped in "{("
        // and ")}". An empty list gives "{(" and ")}" on two lines.
        text += (i ? ",\n    \"" : "\n    \"") + types[i] + "\"";
    }
    return text + "\n)}";
}

}  // namespace plastinka::net
