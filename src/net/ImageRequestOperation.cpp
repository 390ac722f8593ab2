#include "net/ImageRequestOperation.h"

#include <QByteArray>
#include <algorithm>
#include <array>

#include "net/SerialQueue.h"
#include "platform/Log.h"
#include "platform/WakeupBatch.h"

namespace plastinka::inline net {

namespace {

std::shared_ptr<HTTPRequestOperation> makeImage(MainQueue& mainQueue, URLRequest request) {
    return ImageRequestOperation::create(mainQueue, std::move(request));
}

}  // namespace

const OperationKind& ImageRequestOperation::kind() {
    static const OperationKind kind{"ImageRequestOperation", &HTTPRequestOperation::kind(),
                                    &ImageRequestOperation::canProcessRequest, &makeImage};
    return kind;
}

bool ImageRequestOperation::canProcessRequest(const URLRequest& request) {
    static const std::array<const char*, 9> extensions{"tif", "tiff", "jpg", "jpeg", "gif",
                                                       "png", "ico",  "bmp", "cur"};
    std::string extension = request.pathExtension();
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) return true;
    // The HTTP kind's rule answers yes for every kind but itself.
    return true;
}

ImageRequestOperation::ImageRequestOperation(MainQueue& mainQueue, URLRequest request,
                                             double imageScale)
    : HTTPRequestOperation(mainQueue, std::move(request)),
      imageScale_(imageScale > 0 ? imageScale : 1.0) {}

std::shared_ptr<ImageRequestOperation> ImageRequestOperation::create(MainQueue& mainQueue,
                                                                     URLRequest request,
                                                                     double imageScale) {
    return std::shared_ptr<ImageRequestOperation>(
        new ImageRequestOperation(mainQueue, std::move(request), imageScale));
}

const std::vector<std::string>& ImageRequestOperation::acceptableContentTypes() const {
    // Never destroyed: a transfer finishing while the process exits may
    // still judge its answer.
    static const std::vector<std::string>& types = *new std::vector<std::string>{
        "image/tiff",   "image/jpeg", "image/gif",   "image/png",       "image/ico",
        "image/x-icon", "image/bmp",  "image/x-bmp", "image/x-xbitmap", "image/x-win-bitmap"};
    return types;
}

double ImageRequestOperation::imageScale() const {
    std::lock_guard guard(lock());
    return imageScale_;
}

void ImageRequestOperation::setImageScale(double scale) {
    std::lock_guard guard(lock());
    if (scale <= 0 || scale == imageScale_) return;
    imageScale_ = scale;
    responseImage_.reset();
}

const QImage* ImageRequestOperation::responseImage() {
    {
        std::lock_guard guard(lock());
        if (responseImage_ || !isFinished() || responseData().empty()) {
            return responseImage_ && !responseImage_->isNull() ? &*responseImage_ : nullptr;
        }
    }
    // Decoded outside the lock, so that a cancel from the main thread never
    // waits for a large image; the body does not change once finished.
    QImage image;
    const auto& data = responseData();
    if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()),
                            static_cast<int>(data.size()))) {
        log::warning("network: the body of " + request().url +
                     " is not an image that can be decoded");
    }
    std::lock_guard guard(lock());
    if (!responseImage_) {
        // The scale as it is now, should it have changed meanwhile.
        if (!image.isNull()) image.setDevicePixelRatio(imageScale_);
        responseImage_ = std::move(image);
    }
    return responseImage_ && !responseImage_->isNull() ? &*responseImage_ : nullptr;
}

void ImageRequestOperation::setCompletionBlockWithSuccess(SuccessCallback success,
                                                          FailureCallback failure) {
    std::weak_ptr<URLConnectionOperation> weak = weak_from_this();
    // The completion runs once: it hands its callbacks on instead of copying.
    setCompletionBlock(
        [weak, success = std::move(success), failure = std::move(failure)]() mutable {
            auto self = std::static_pointer_cast<ImageRequestOperation>(weak.lock());
            if (!self || self->isCancelled()) return;
            SerialQueue::imageProcessing().post(
                [self, success = std::move(success), failure = std::move(failure)]() mutable {
                    if (self->isCancelled()) return;
                    if (auto error = self->error()) {
                        self->dispatchFailure(std::move(failure), *error);
                        return;
                    }
                    // Decoding an image takes a while: images already
                    // decoded in this batch go out first.
                    wakeups::flush();
                    self->responseImage();
                    self->dispatchSuccess(std::move(success));
                });
        });
}

}  // namespace plastinka::net
