/*
 * Paints navigation-bar buttons in two shapes: a plain image with a dark shade while pressed, or a
 * capsule filled by style that holds either a drawn white plus or a shadowed title. Each
 * constructor sets the style and the text or image before resizing to sizeHint, because the size
 * depends on them.
 */
#include "platform/ui/BarButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include "platform/ui/Accessibility.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"

namespace plastinka::inline platform::ui {
namespace {

QFont barFont() { return Label::systemFont(12, true); }

}  // namespace

BarButton::BarButton(const QString& title, Style style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    installAccessibility();
    setText(title);
    takesTabFocus(this);
    resize(sizeHint());
}

BarButton::BarButton(const QImage& image, QWidget* parent)
    : QAbstractButton(parent), style_(Style::Plain), image_(image) {
    installAccessibility();
    takesTabFocus(this);
    resize(sizeHint());
}

BarButton::BarButton(SystemItem item, QWidget* parent)
    : QAbstractButton(parent), style_(item == SystemItem::Done ? Style::Done : Style::Bordered) {
    installAccessibility();
    takesTabFocus(this);
    switch (item) {
        case SystemItem::Add:
            // The plus is drawn in paintEvent, not written, so the Add item carries no text.
            add_ = true;
            break;
        case SystemItem::Edit:
            setText(QStringLiteral("Изменить"));
            break;
        case SystemItem::Done:
            setText(QStringLiteral("Готово"));
            break;
    }
    resize(sizeHint());
}

QSize BarButton::sizeHint() const {
    if (style_ == Style::Plain) {
        const QSize natural = image_.deviceIndependentSize().toSize();
        // Small images still get a 30 × 30 area to press.
        return {std::max(natural.width(), 30), std::max(natural.height(), 30)};
    }
    if (add_) return {34, 30};
    const qreal w = QFontMetricsF(barFont()).horizontalAdvance(text());
    // Ten pixels of padding on each side: a title 40.3 pixels wide gives ceil 41 + 20 = 61.
    return {int(std::ceil(w)) + 20, 30};
}

void BarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal opacity = isEnabled() ? 1.0 : 0.45;
    painter.setOpacity(opacity);
    if (style_ == Style::Plain) {
        drawImage(painter, QRectF(rect()), image_, ImageView::ContentMode::Center);
        if (isDown()) {
            painter.setOpacity(0.35);
            painter.setBrush(Qt::black);
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        return;
    }
    // The 0.5 insets put the 1-pixel edge on pixel centres, and 3.5 at top and bottom leave a
    // capsule 23 pixels high inside the 30-pixel button.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 3.5, -0.5, -3.5);
    QColor fill = style_ == Style::Done ? QColor(0x5C, 0x8C, 0xB8) : QColor(0x35, 0x55, 0x71);
    // Pressed, the fill darkens rather than changing colour, so both styles keep their hue.
    if (isDown()) fill = fill.darker(135);
    painter.setPen(QPen(QColor(0x1E, 0x33, 0x47), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 5, 5);
    // A faint light edge along the top.
    painter.setPen(QPen(QColor(255, 255, 255, 45), 1));
    painter.drawLine(frame.topLeft() + QPointF(4, 1), frame.topRight() + QPointF(-4, 1));
    if (add_) {
        painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = frame.center();
        painter.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
        painter.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
        return;
    }
    painter.setFont(barFont());
    painter.setPen(QColor(0, 0, 0, 110));
    // The dark copy, one pixel higher, shows as an engraved shadow behind the white title drawn
    // over it.
    painter.drawText(frame.translated(0, -1), Qt::AlignCenter, text());
    painter.setPen(Qt::white);
    painter.drawText(frame, Qt::AlignCenter, text());
}

}  // namespace plastinka::platform::ui
