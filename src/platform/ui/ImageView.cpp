/*
 * Holds an image with its content mode, alpha and rotation; each setter only schedules a repaint.
 * paintEvent applies alpha and rotation to the painter and leaves placement to the free drawImage,
 * which the image and bar buttons also use.
 */
#include "platform/ui/ImageView.h"

#include <QPainter>
#include <QtMath>

#include "platform/ui/Accessibility.h"

namespace plastinka::inline platform::ui {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    installAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ImageView::ImageView(const QImage& image, QWidget* parent) : ImageView(parent) { image_ = image; }

void ImageView::setImage(const QImage& image) {
    const bool renamed =
        imageResourceName(image) != imageResourceName(image_) || image.isNull() != image_.isNull();
    image_ = image;
    update();
    if (renamed) notifyDescriptionChanged(this);
}

void ImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    update();
}

void ImageView::setAlpha(qreal alpha) {
    if (alpha_ == alpha) return;
    alpha_ = alpha;
    update();
}

void ImageView::setRotation(qreal radians) {
    if (rotation_ == radians) return;
    rotation_ = radians;
    update();
}

// ScaleToFill stretches the image to the target, AspectFit and AspectFill keep its proportions and
// centre it, Center keeps its natural size, and Tile repeats it. Example: a 100 × 50 image in a 40
// × 40 target fits as 40 × 20 and fills as 80 × 40, centred either way.
void drawImage(QPainter& painter, const QRectF& target, const QImage& image,
               ImageView::ContentMode mode) {
    if (image.isNull() || target.isEmpty()) return;
    const QSizeF natural = image.deviceIndependentSize();
    QRectF rect = target;
    switch (mode) {
        case ImageView::ContentMode::ScaleToFill:
            break;
        case ImageView::ContentMode::AspectFit:
        case ImageView::ContentMode::AspectFill: {
            const QSizeF scaled =
                natural.scaled(target.size(), mode == ImageView::ContentMode::AspectFit
                                                  ? Qt::KeepAspectRatio
                                                  : Qt::KeepAspectRatioByExpanding);
            rect = QRectF(QPointF(0, 0), scaled);
            rect.moveCenter(target.center());
            break;
        }
        case ImageView::ContentMode::Center:
            rect = QRectF(QPointF(0, 0), natural);
            rect.moveCenter(target.center());
            break;
        case ImageView::ContentMode::Tile:
            // Tiling starts at the target's corner and covers exactly the target, so it needs no
            // clip.
            painter.drawTiledPixmap(target, QPixmap::fromImage(image));
            return;
    }
    painter.save();
    // The clip keeps a filled or centred image larger than the target inside it; IntersectClip
    // also respects any clip the caller has set.
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(rect, image);
    painter.restore();
}

void ImageView::paintEvent(QPaintEvent*) {
    // An empty or fully faded view paints nothing.
    if (image_.isNull() || alpha_ <= 0.0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(alpha_);
    if (rotation_ != 0.0) {
        // The view turns about its centre by moving the origin there, rotating and moving back;
        // the stored radians become the degrees Qt expects.
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.rotate(qRadiansToDegrees(rotation_));
        painter.translate(-centre);
    }
    drawImage(painter, QRectF(rect()), image_, mode_);
}

}  // namespace plastinka::platform::ui
