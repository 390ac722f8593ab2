/*
 * Paints a button as a bordered rounded rectangle whose fill and title colours swap while held
 * down. The title dims when disabled, and Tab can focus the button.
 */
#include "platform/ui/RoundedRectButton.h"

#include <QPainter>

#include "platform/ui/Accessibility.h"
#include "platform/ui/Colors.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"

namespace plastinka::inline platform::ui {

RoundedRectButton::RoundedRectButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent) {
    installAccessibility();
    setText(title);
    takesTabFocus(this);
}

QSize RoundedRectButton::sizeHint() const { return {240, 40}; }

void RoundedRectButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres inside the widget, so its edges
    // are not clipped.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool down = isDown();
    painter.setPen(QPen(QColor(0x9A, 0xA3, 0xAD), 1.0));
    painter.setBrush(down ? playerBlue() : QColor(Qt::white));
    painter.drawRoundedRect(frame, 9, 9);
    painter.setFont(Label::systemFont(15, true));
    QColor titleColor = down ? QColor(Qt::white) : playerBlue();
    // Only the title fades to 40% when disabled; the fill stays as it is.
    if (!isEnabled()) titleColor.setAlphaF(0.4);
    painter.setPen(titleColor);
    painter.drawText(frame, Qt::AlignCenter, text());
}

}  // namespace plastinka::platform::ui
