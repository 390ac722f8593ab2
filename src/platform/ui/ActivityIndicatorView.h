#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace plastinka::inline platform::ui {

// The spinning activity wheel: twelve spokes fading round. Large white
// (37 × 37), white or gray (20 × 20). Hidden while stopped unless told
// otherwise. The turning is only a picture: starting and stopping are
// immediate.
class ActivityIndicatorView : public QWidget {
  public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style = Style::White, QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    void setHidesWhenStopped(bool hides);
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    Style style() const { return style_; }
    static QSize sizeForStyle(Style style);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Style style_;
    QColor color_;
    QTimer timer_;
    int phase_ = 0;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace plastinka::platform::ui
