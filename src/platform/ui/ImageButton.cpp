/*
 * An image button that paints through drawImage. The image is centred when it fits and fitted down
 * otherwise, faded by alpha and further when disabled, and shaded while pressed. setAction binds
 * one stored handler to pressed or clicked, replacing any earlier binding.
 */
#include "platform/ui/ImageButton.h"

#include <QPainter>

#include "platform/ui/Accessibility.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardFocus.h"

namespace plastinka::inline platform::ui {

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent) {
    installAccessibility();
    takesTabFocus(this);
}

ImageButton::ImageButton(const QImage& image, QWidget* parent) : ImageButton(parent) {
    image_ = image;
}

void ImageButton::setImage(const QImage& image) {
    const bool renamed =
        imageResourceName(image) != imageResourceName(image_) || image.isNull() != image_.isNull();
    image_ = image;
    update();
    if (renamed) notifyDescriptionChanged(this);
}

void ImageButton::setAction(Trigger trigger, std::function<void(ImageButton&)> action) {
    // Dropping the old connection first keeps a changed trigger from running the action twice.
    disconnect(connection_);
    action_ = std::move(action);
    auto run = [this] {
        if (action_) action_(*this);
    };
    connection_ = trigger == Trigger::TouchDown
                      ? connect(this, &QAbstractButton::pressed, this, run)
                      : connect(this, &QAbstractButton::clicked, this, run);
}

void ImageButton::setAlpha(qreal alpha) {
    if (alpha_ == alpha) return;
    alpha_ = alpha;
    update();
}

QSize ImageButton::sizeHint() const { return image_.deviceIndependentSize().toSize(); }

void ImageButton::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    qreal opacity = alpha_;
    // A disabled button at alpha 0.5 paints at 0.2.
    if (!isEnabled()) opacity *= 0.4;
    painter.setOpacity(opacity);
    const QSizeF natural = image_.deviceIndependentSize();
    const bool fits = natural.width() <= width() && natural.height() <= height();
    drawImage(painter, QRectF(rect()), image_,
              fits ? ImageView::ContentMode::Center : ImageView::ContentMode::AspectFit);
    if (isDown()) {
        // Darken only where the image has paint.
        QImage shade(image_.size(), QImage::Format_ARGB32_Premultiplied);
        shade.fill(Qt::transparent);
        {
            QPainter p(&shade);
            p.drawImage(0, 0, image_);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(shade.rect(), QColor(0, 0, 0, 110));
        }
        // Matching the ratio keeps the shade's device-independent size, and so its placement,
        // equal to the image's.
        shade.setDevicePixelRatio(image_.devicePixelRatio());
        drawImage(painter, QRectF(rect()), shade,
                  fits ? ImageView::ContentMode::Center : ImageView::ContentMode::AspectFit);
    }
}

}  // namespace plastinka::platform::ui
