#pragma once

#include <QWidget>

#include "platform/ui/BarButton.h"

namespace plastinka::inline platform::ui {

class TextPart;

// The bar across the top of a section screen: a centred title, a button on
// the left (usually the bordered "Назад") and one on the right (a system
// add / edit / done button or a plain image button). Setting a button
// replaces the previous one; the bar owns its buttons.
class NavigationBar : public QWidget {
  public:
    explicit NavigationBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return title_; }

    BarButton* setLeftButton(BarButton* button);
    BarButton* setRightButton(BarButton* button);
    // Shorthands for the usual buttons.
    BarButton* setLeftBorderedButton(const QString& title);
    BarButton* setRightSystemButton(BarButton::SystemItem item);
    BarButton* setRightImageButton(const QImage& image);
    BarButton* leftButton() const { return left_; }
    BarButton* rightButton() const { return right_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    BarButton* place(BarButton* old, BarButton* button);
    void layoutButtons();
    QRect titleArea() const;

    QString title_;
    BarButton* left_ = nullptr;
    BarButton* right_ = nullptr;
    // The painted title as assistive technology reads it.
    TextPart* titlePart_;
};

}  // namespace plastinka::platform::ui
