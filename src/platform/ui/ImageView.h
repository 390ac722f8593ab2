#pragma once

#include <QImage>
#include <QWidget>

namespace plastinka::inline platform::ui {

// Shows one image in its frame: stretched, fitted, filled, centred at its
// own size, or tiled as a pattern. Can be faded (alpha) and turned about its
// centre (rotation in radians). Lets touches through.
class ImageView : public QWidget {
  public:
    enum class ContentMode { ScaleToFill, AspectFit, AspectFill, Center, Tile };

    explicit ImageView(QWidget* parent = nullptr);
    ImageView(const QImage& image, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return mode_; }
    void setAlpha(qreal alpha);
    qreal alpha() const { return alpha_; }
    void setRotation(qreal radians);
    qreal rotation() const { return rotation_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
    qreal alpha_ = 1.0;
    qreal rotation_ = 0.0;
};

// Paints `image` into `target` the way ImageView does for `mode`.
void drawImage(QPainter& painter, const QRectF& target, const QImage& image,
               ImageView::ContentMode mode);

}  // namespace plastinka::platform::ui
