#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace plastinka::inline platform::ui {

// A horizontal slider with a round thumb. Pressing on the track moves the
// thumb there; dragging moves it. A continuous slider reports every change;
// a non-continuous one reports once, when the thumb is released (also when
// the value ended where it started, so a listener waiting for the release
// is never left waiting). The touch itself is told to subclasses:
// touchesBegan before the slider moves, touchesEnded after the release and
// before the report, touchesCancelled when the touch is taken away
// (Escape, the slider hidden or disabled, or the pointer grab lost).
class Slider : public QWidget {
  public:
    explicit Slider(QWidget* parent = nullptr);

    void setMinimumValue(double value);
    void setMaximumValue(double value);
    double minimumValue() const { return minimum_; }
    double maximumValue() const { return maximum_; }
    // Clamped to the range; does not report.
    void setValue(double value);
    double value() const { return value_; }
    // Sets the value as the user would (assistive technology does): the
    // touch is told to subclasses and the change is reported.
    void setValueByUser(double value);
    void setContinuous(bool continuous) { continuous_ = continuous; }
    // How far Left and Right move the value (Home and End go to the ends);
    // the move is reported as the user's.
    void setKeyStep(double step) { keyStep_ = step; }
    double keyStep() const { return keyStep_; }
    bool isContinuous() const { return continuous_; }
    void setMinimumTrackTintColor(const QColor& color);
    void setMaximumTrackTintColor(const QColor& color);
    bool isTracking() const { return tracking_; }

    void setValueChangedAction(std::function<void(Slider&)> action) {
        changed_ = std::move(action);
    }

  protected:
    virtual void touchesBegan() {}
    virtual void touchesEnded() {}
    virtual void touchesCancelled() {}

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void cancelTracking();
    void moveTo(double x);
    QRectF trackRect() const;
    double thumbX() const;
    void report();

    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double value_ = 0.0;
    double keyStep_ = 0.0;
    bool continuous_ = true;
    bool tracking_ = false;
    double grab_ = 0.0;
    QColor minimumTrack_ = QColor(0x92, 0xB4, 0xD4);
    QColor maximumTrack_ = QColor(0xF2, 0xF2, 0xF3, 90);
    std::function<void(Slider&)> changed_;
};

}  // namespace plastinka::platform::ui
