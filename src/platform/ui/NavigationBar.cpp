/*
 * Paints a 320×44 gradient bar with a centred bold title and up to one button at each side. A
 * button setter goes through place(), which disposes of the replaced button and adopts the new
 * one. layoutButtons() then puts the buttons 5 px from the edges and gives titlePart_ the same
 * rect the title is painted in. titlePart_ carries the title text and is shown only while the
 * title is non-empty.
 */
#include "platform/ui/NavigationBar.h"

#include <QLinearGradient>
#include <QPainter>

#include "platform/ui/Accessibility.h"
#include "platform/ui/Label.h"

namespace plastinka::inline platform::ui {

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent), titlePart_(new TextPart(this)) {
    installAccessibility();
    titlePart_->hide();
    resize(320, 44);
}

void NavigationBar::setTitle(const QString& title) {
    title_ = title;
    titlePart_->setText(title);
    titlePart_->setVisible(!title.isEmpty());
    layoutButtons();
    notifyNameChanged(this);
}

BarButton* NavigationBar::place(BarButton* old, BarButton* button) {
    // Setting the same button again keeps it. deleteLater defers deletion to the event loop, so a
    // setter called from the old button's own click handler does not destroy it mid-call.
    if (old && old != button) {
        old->hide();
        old->deleteLater();
    }
    if (button) {
        // Reparenting hides a widget in Qt, hence the explicit show().
        button->setParent(this);
        button->resize(button->sizeHint());
        button->show();
    }
    return button;
}

BarButton* NavigationBar::setLeftButton(BarButton* button) {
    left_ = place(left_, button);
    layoutButtons();
    return left_;
}

BarButton* NavigationBar::setRightButton(BarButton* button) {
    right_ = place(right_, button);
    layoutButtons();
    return right_;
}

BarButton* NavigationBar::setLeftBorderedButton(const QString& title) {
    return setLeftButton(new BarButton(title, BarButton::Style::Bordered));
}

BarButton* NavigationBar::setRightSystemButton(BarButton::SystemItem item) {
    return setRightButton(new BarButton(item));
}

BarButton* NavigationBar::setRightImageButton(const QImage& image) {
    return setRightButton(new BarButton(image));
}

void NavigationBar::layoutButtons() {
    // Vertically centred: a 30-high button in the 44 bar sits at y 7.
    if (left_) left_->move(5, (height() - left_->height()) / 2);
    if (right_) right_->move(width() - 5 - right_->width(), (height() - right_->height()) / 2);
    titlePart_->setGeometry(titleArea());
    update();
}

QRect NavigationBar::titleArea() const {
    // The title is centred on the bar, kept clear of the buttons.
    int margin = 10;
    // One margin for both sides keeps the title centred on the bar. A left button ending at x 64
    // gives 70; a right button starting at 250 gives 76. The larger, 76, leaves a title width of
    // 320 − 152 = 168, never below 0.
    if (left_) margin = std::max(margin, left_->geometry().right() + 6);
    if (right_) margin = std::max(margin, width() - right_->geometry().left() + 6);
    return QRect(margin, 0, std::max(0, width() - 2 * margin), height());
}

// Relayout keeps the right button against the new right edge.
void NavigationBar::resizeEvent(QResizeEvent*) { layoutButtons(); }

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0x56, 0x7A, 0x9A));
    fill.setColorAt(0.5, QColor(0x45, 0x68, 0x88));
    fill.setColorAt(1, QColor(0x33, 0x54, 0x71));
    painter.fillRect(rect(), fill);
    // A light line along the top and a dark line along the bottom.
    painter.fillRect(QRect(0, 0, width(), 1), QColor(0x92, 0xB4, 0xD4, 170));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0x1E, 0x33, 0x47));
    if (title_.isEmpty()) return;
    const QRectF area(titleArea());
    QFont font = Label::systemFont(20, true);
    // Shrinks from 20 px down to no less than 13 px, then elides whatever still overflows.
    while (font.pixelSize() > 13 && QFontMetricsF(font).horizontalAdvance(title_) > area.width()) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    const QString shown = QFontMetricsF(font).elidedText(title_, Qt::ElideRight, area.width());
    // A translucent dark copy drawn one pixel above gives the title its shadow.
    painter.setPen(QColor(0, 0, 0, 120));
    painter.drawText(area.translated(0, -1), Qt::AlignCenter, shown);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, shown);
}

}  // namespace plastinka::platform::ui
