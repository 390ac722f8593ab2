#pragma once

#include <QImage>
#include <optional>

#include "net/HTTPRequestOperation.h"

namespace plastinka::inline net {

// An operation for images: accepts the usual image content types and decodes
// the body with Qt on the shared serial queue
// "org.plastinka.networking.image-request.processing", at the screen's scale.
class ImageRequestOperation : public HTTPRequestOperation {
  public:
    static std::shared_ptr<ImageRequestOperation> create(MainQueue& mainQueue, URLRequest request,
                                                         double imageScale = 1.0);

    static const OperationKind& kind();
    const OperationKind& operationKind() const override { return kind(); }
    // Yes for an image path extension, and otherwise as the HTTP rule answers
    // for this kind: yes.
    static bool canProcessRequest(const URLRequest& request);

    const std::vector<std::string>& acceptableContentTypes() const override;

    double imageScale() const;
    // Changing the scale drops an image already decoded.
    void setImageScale(double scale);

    // The decoded body, made once when finished and the body is not empty;
    // null when there is none (an empty body, or bytes that are no image).
    const QImage* responseImage();

    void setCompletionBlockWithSuccess(SuccessCallback success, FailureCallback failure) override;

  protected:
    ImageRequestOperation(MainQueue& mainQueue, URLRequest request, double imageScale);
    ResponseValue successValue() override {
        return ResponseValue{nullptr, nullptr, responseImage()};
    }

  private:
    double imageScale_;
    std::optional<QImage> responseImage_;
};

}  // namespace plastinka::net
