#pragma once

#include <QAbstractButton>

namespace plastinka::inline platform::ui {

// The plain rounded button of forms: a white rounded rectangle with a thin
// gray border and a bold blue-gray title; blue while held down.
class RoundedRectButton : public QAbstractButton {
  public:
    explicit RoundedRectButton(const QString& title = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace plastinka::platform::ui
