/*
 * Connects one view to the shared image queue and cache. setImageWithURLRequest cancels the view's
 * previous load and answers from the cache when it can. Otherwise it shows the placeholder and
 * queues an ImageRequestOperation whose completion sets the image, calls back and caches the
 * result. State sits behind a shared_ptr so that completions hold only a weak reference. A load
 * that outlives its loader still caches and calls back, but sets no image.
 */
#include "net/ImageViewLoader.h"

#include "platform/transport/URLError.h"

namespace plastinka::inline net {

struct ImageViewLoader::State {
    ImageSetter setImage;
    std::shared_ptr<ImageRequestOperation> current;
};

// The queue is made with the concurrency limit; the cache keeps its default bounds.
ImageLoadingShared::ImageLoadingShared()
    : queue(OperationQueue::create(kMaxConcurrentImageLoads)) {}

ImageLoadingShared& ImageLoadingShared::shared() {
    // A function-local static is made on the first call, and its initialization is thread-safe.
    static ImageLoadingShared instance;
    return instance;
}

ImageViewLoader::ImageViewLoader(MainQueue& mainQueue, ImageSetter setImage, double imageScale,
                                 ImageLoadingShared* shared)
    : mainQueue_(mainQueue),
      imageScale_(imageScale),
      shared_(shared ? *shared : ImageLoadingShared::shared()),
      state_(std::make_shared<State>()) {
    state_->setImage = std::move(setImage);
}

ImageViewLoader::~ImageViewLoader() { cancelImageRequestOperation(); }

void ImageViewLoader::setImageWithURL(const std::string& url, const QImage* placeholder) {
    URLRequest request;
    request.url = url;
    request.timeoutInterval = kImageRequestTimeout;
    request.handleCookies = false;
    setImageWithURLRequest(request, placeholder, nullptr, nullptr);
}

void ImageViewLoader::setImageWithURLRequest(const URLRequest& request, const QImage* placeholder,
                                             Success success, Failure failure) {
    cancelImageRequestOperation();

    // A hit sets the image synchronously and passes no response to success, since nothing was
    // loaded.
    if (auto cached = shared_.cache.cachedImageForURL(request.url)) {
        if (state_->setImage) state_->setImage(&*cached);
        state_->current.reset();
        if (success) success(request, nullptr, *cached);
        return;
    }

    if (state_->setImage) state_->setImage(placeholder);
    auto operation = ImageRequestOperation::create(mainQueue_, request, imageScale_);
    std::weak_ptr<State> weakState = state_;
    // The completion keeps a raw pointer to the shared objects, so they must outlive any load this
    // loader started.
    ImageLoadingShared* shared = &shared_;
    std::string url = request.url;
    operation->setCompletionBlockWithSuccess(
        [weakState, shared, url, success, failure](HTTPRequestOperation& op,
                                                   const ResponseValue& value) {
            auto state = weakState.lock();
            // Only the view's current load, matched by address, may set the image and clear
            // current.
            if (state && state->current && state->current->request().url == op.request().url) {
                if (state->setImage) state->setImage(value.image);
                state->current.reset();
            }
            const URLResponse* response = op.response() ? &*op.response() : nullptr;
            if (value.image) {
                if (success) success(op.request(), response, *value.image);
                shared->cache.cacheImage(*value.image, url);
            } else if (failure) {
                // A 2xx answer whose body is no image still ends the load: the
                // caller hears of it as a failure rather than not at all.
                ErrorRecord error;
                error.domain = kURLErrorDomain;
                error.code = URLErrorCannotDecodeContentData;
                error.description = "The body of the answer is not an image that can be decoded";
                error.userInfo[kURLErrorFailingURLStringKey] = url;
                failure(op.request(), response, error);
            }
        },
        [weakState, failure](HTTPRequestOperation& op, const ErrorRecord& error) {
            auto state = weakState.lock();
            if (state && state->current && state->current->request().url == op.request().url) {
                state->current.reset();
            }
            if (failure) failure(op.request(), op.response() ? &*op.response() : nullptr, error);
        });
    // current is set after the completion is attached and before the queue can run the operation,
    // so the completion's check can find it.
    state_->current = operation;
    shared_.queue->addOperation(operation);
}

void ImageViewLoader::cancelImageRequestOperation() {
    if (state_->current) {
        // The operation's completion returns early once it is cancelled, so no callback is
        // dispatched; the reset drops the view's reference.
        state_->current->cancel();
        state_->current.reset();
    }
}

std::shared_ptr<ImageRequestOperation> ImageViewLoader::imageRequestOperation() const {
    return state_->current;
}

}  // namespace plastinka::net
