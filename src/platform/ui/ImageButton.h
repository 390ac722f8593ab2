#pragma once

#include <QAbstractButton>
#include <QImage>
#include <functional>

namespace plastinka::inline platform::ui {

// A button that shows an image centred in its frame (scaled down when the
// frame is smaller). Pressed it darkens, disabled it fades. Its action runs
// either when the finger lands (touch-down: the moment of the press, even if
// the pointer then leaves the button) or on the usual release inside.
class ImageButton : public QAbstractButton {
  public:
    enum class Trigger { TouchDown, TouchUpInside };

    explicit ImageButton(QWidget* parent = nullptr);
    ImageButton(const QImage& image, QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    // Replaces the action. The button passes itself, so one handler can serve
    // many buttons (reading their tag).
    void setAction(Trigger trigger, std::function<void(ImageButton&)> action);

    // A number the screens attach (the row a row button belongs to).
    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }

    void setAlpha(qreal alpha);
    qreal alpha() const { return alpha_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    std::function<void(ImageButton&)> action_;
    QMetaObject::Connection connection_;
    int tag_ = 0;
    qreal alpha_ = 1.0;
};

}  // namespace plastinka::platform::ui
