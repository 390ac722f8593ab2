#pragma once

#include <QAbstractButton>
#include <QImage>

namespace plastinka::inline platform::ui {

// A button of a navigation bar: bordered (a titled capsule, as "Назад"), done
// (the same, highlighted), a system item (add "+", edit "Изменить", done
// "Готово"), or plain (an image without border). It acts on release inside,
// through QAbstractButton::clicked.
class BarButton : public QAbstractButton {
  public:
    enum class Style { Bordered, Done, Plain };
    enum class SystemItem { Add, Edit, Done };

    BarButton(const QString& title, Style style, QWidget* parent = nullptr);
    BarButton(const QImage& image, QWidget* parent = nullptr);
    BarButton(SystemItem item, QWidget* parent = nullptr);

    Style style() const { return style_; }
    const QImage& image() const { return image_; }
    bool isAddItem() const { return add_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Style style_;
    QImage image_;
    bool add_ = false;
};

}  // namespace plastinka::platform::ui
