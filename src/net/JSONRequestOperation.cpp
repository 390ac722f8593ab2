#include "net/JSONRequestOperation.h"

#include "json/KtJsonParser.h"
#include "net/SerialQueue.h"
#include "platform/WakeupBatch.h"

namespace plastinka::inline net {

namespace {

// A body this long takes long enough to decode (a tenth of a millisecond
// and up) that callbacks decoded before it should not wait for it.
constexpr std::size_t kLongDecodeBytes = 64 * 1024;

std::shared_ptr<HTTPRequestOperation> makeJSON(MainQueue& mainQueue, URLRequest request) {
    return JSONRequestOperation::create(mainQueue, std::move(request));
}

}  // namespace

const OperationKind& JSONRequestOperation::kind() {
    static const OperationKind kind{"JSONRequestOperation", &HTTPRequestOperation::kind(),
                                    &JSONRequestOperation::canProcessRequest, &makeJSON};
    return kind;
}

bool JSONRequestOperation::canProcessRequest(const URLRequest& request) {
    if (request.pathExtension() == "json") return true;
    // The HTTP kind's rule answers yes for every kind but itself.
    return true;
}

JSONRequestOperation::JSONRequestOperation(MainQueue& mainQueue, URLRequest request)
    : HTTPRequestOperation(mainQueue, std::move(request)) {}

std::shared_ptr<JSONRequestOperation> JSONRequestOperation::create(MainQueue& mainQueue,
                                                                   URLRequest request) {
    return std::shared_ptr<JSONRequestOperation>(
        new JSONRequestOperation(mainQueue, std::move(request)));
}

const std::vector<std::string>& JSONRequestOperation::acceptableContentTypes() const {
    // Never destroyed: a transfer finishing while the process exits may
    // still judge its answer.
    static const std::vector<std::string>& types =
        *new std::vector<std::string>{"application/json", "text/json", "text/javascript"};
    return types;
}

const json::Value* JSONRequestOperation::responseJSON() {
    {
        std::lock_guard guard(lock());
        if (decoded_ || JSONError_ || !isFinished() || responseData().empty()) {
            return responseJSON_ ? &*responseJSON_ : nullptr;
        }
    }
    // Decoded outside the lock so that a cancel from the main thread never
    // waits for a large body; the body does not change once finished.
    auto value = json::parse(responseData());
    std::lock_guard guard(lock());
    if (!decoded_) {
        responseJSON_ = std::move(value);
        decoded_ = true;
    }
    return responseJSON_ ? &*responseJSON_ : nullptr;
}

std::optional<ErrorRecord> JSONRequestOperation::JSONError() const {
    std::lock_guard guard(lock());
    return JSONError_;
}

std::optional<ErrorRecord> JSONRequestOperation::error() const {
    if (auto error = JSONError()) return error;
    return HTTPRequestOperation::error();
}

void JSONRequestOperation::setCompletionBlockWithSuccess(SuccessCallback success,
                                                         FailureCallback failure) {
    std::weak_ptr<URLConnectionOperation> weak = weak_from_this();
    // The completion runs once: it hands its callbacks on instead of copying.
    setCompletionBlock(
        [weak, success = std::move(success), failure = std::move(failure)]() mutable {
            auto self = std::static_pointer_cast<JSONRequestOperation>(weak.lock());
            if (!self || self->isCancelled()) return;
            if (auto error = self->error()) {
                self->dispatchFailure(std::move(failure), *error);
                return;
            }
            SerialQueue::jsonProcessing().post(
                [self, success = std::move(success), failure = std::move(failure)]() mutable {
                    if (self->isCancelled()) return;
                    // Callbacks already decoded in this batch go out before a
                    // long decode.
                    if (self->responseData().size() > kLongDecodeBytes) wakeups::flush();
                    self->responseJSON();
                    if (auto error = self->JSONError()) {
                        self->dispatchFailure(std::move(failure), *error);
                    } else {
                        self->dispatchSuccess(std::move(success));
                    }
                });
        });
}

}  // namespace plastinka::net
