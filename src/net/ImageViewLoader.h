#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "net/ImageCache.h"
#include "net/ImageRequestOperation.h"
#include "net/OperationQueue.h"
#include "platform/MainQueue.h"

namespace plastinka::inline net {

// What every image view shares: one queue running at most 8 image loads at
// once, and one image cache.
struct ImageLoadingShared {
    static constexpr int kMaxConcurrentImageLoads = 8;

    ImageLoadingShared();
    // The one of the process, made on first use.
    static ImageLoadingShared& shared();

    std::shared_ptr<OperationQueue> queue;
    ImageCache cache;
};

// Loads images from addresses into one image view: the view hands over how
// its image is set, and this keeps the load currently running for it. A
// view owns one loader; used on the main thread.
class ImageViewLoader {
  public:
    // Sets the view's image; null means no image.
    using ImageSetter = std::function<void(const QImage* image)>;
    using Success = std::function<void(const URLRequest& request, const URLResponse* response,
                                       const QImage& image)>;
    using Failure = std::function<void(const URLRequest& request, const URLResponse* response,
                                       const ErrorRecord& error)>;

    static constexpr double kImageRequestTimeout = 30.0;

    ImageViewLoader(MainQueue& mainQueue, ImageSetter setImage, double imageScale = 1.0,
                    ImageLoadingShared* shared = nullptr);
    // Cancels the current load.
    ~ImageViewLoader();

    void setImageWithURL(const std::string& url, const QImage* placeholder = nullptr);
    // An image already in the cache is set at once (and success called)
    // without loading; otherwise the placeholder (or no image) is shown
    // until the load ends. The image of a load that is no longer the view's
    // current one is cached but not shown.
    // A 2xx answer whose body is not an image reaches `failure` with
    // URLErrorCannotDecodeContentData.
    void setImageWithURLRequest(const URLRequest& request, const QImage* placeholder,
                                Success success, Failure failure);
    void cancelImageRequestOperation();

    // The load currently running for the view, if any.
    std::shared_ptr<ImageRequestOperation> imageRequestOperation() const;

    struct State;

  private:
    MainQueue& mainQueue_;
    double imageScale_;
    ImageLoadingShared& shared_;
    std::shared_ptr<State> state_;
};

}  // namespace plastinka::net
