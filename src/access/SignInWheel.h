#pragma once

#include <QWidget>

namespace plastinka::inline platform::ui {
class ActivityIndicatorView;
}  // namespace plastinka::platform::ui

namespace plastinka::inline access {

// The wait of the sign-in screens: a dark rounded square, named "Загрузка",
// with a large white wheel, centred in its parent. Hidden until started.
class SignInWheel : public QWidget {
  public:
    explicit SignInWheel(QWidget* parent);

    // Shown above the parent's other children, turning.
    void start();
    void stop();
    // Keeps it in the middle of its parent; called when the parent resizes.
    void centre();

    ui::ActivityIndicatorView* indicator() const { return indicator_; }

  private:
    ui::ActivityIndicatorView* indicator_;
};

}  // namespace plastinka::access
