/*
 * Draws a text label as a widget that ignores the mouse, so clicks reach what lies beneath it.
 * Each setter stores its value and schedules a repaint. Painting fills the background, then picks
 * the area to draw in: for one line, only the part left of the parent's right edge; otherwise the
 * whole rect. It then shrinks the font when asked, elides, and draws the shadow before the text. A
 * text change also tells accessibility that this label's name changed, and that of the nearest
 * enclosing TableViewCell.
 */
#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "platform/ui/Accessibility.h"
#include "platform/ui/TableViewCell.h"

namespace plastinka::inline platform::ui {

Label::Label(QWidget* parent) : QWidget(parent) {
    installAccessibility();
    // Mouse events pass through to the widgets beneath the label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Delegates so this constructor also gets accessibility and mouse transparency; the text is stored
// without a name-change notice.
Label::Label(const QString& text, QWidget* parent) : Label(parent) { text_ = text; }

QFont Label::systemFont(qreal points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Points of the 320 × 480 layout are device-independent pixels here.
    font.setPixelSize(qMax(1, qRound(points)));
    font.setBold(bold);
    return font;
}

void Label::setText(const QString& text) {
    // Same text: no repaint and no accessibility notices.
    if (text_ == text) return;
    text_ = text;
    update();
    notifyNameChanged(this);
    // A row reads as its labels, so its name changed too.
    if (QAccessible::isActive()) {
        // Only the nearest TableViewCell ancestor is told.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (dynamic_cast<TableViewCell*>(up)) {
                notifyNameChanged(up);
                break;
            }
        }
    }
}

void Label::setTextColor(const QColor& color) {
    color_ = color;
    update();
}

void Label::setFont(const QFont& font) {
    font_ = font;
    update();
}

void Label::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void Label::setShadow(const QColor& color, QPointF offset) {
    shadowColor_ = color;
    shadowOffset_ = offset;
    update();
}

void Label::setNumberOfLines(int lines) {
    lines_ = lines;
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool on, qreal minimumPointSize) {
    shrink_ = on;
    minimumPointSize_ = minimumPointSize;
    update();
}

void Label::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

QRectF Label::visibleArea() const {
    qreal width = this->width();
    if (const QWidget* parent = parentWidget()) {
        // Parent 300 wide and label at x 200, 150 wide: visible width 100. A label lying past the
        // parent's edge gets 0, and the result never exceeds the label's own width.
        width = std::clamp<qreal>(parent->width() - x(), 0, width);
    }
    return QRectF(0, 0, width, height());
}

QFont Label::fittedFont(qreal width) const {
    QFont font = font_;
    if (lines_ == 1 && shrink_) {
        // Shrink one pixel at a time until the line fits.
        while (font.pixelSize() > minimumPointSize_ &&
               QFontMetricsF(font).horizontalAdvance(text_) > width) {
            font.setPixelSize(font.pixelSize() - 1);
        }
    }
    return font;
}

QString Label::shownText() const {
    // Multi-line text is returned whole; paintEvent wraps it.
    if (lines_ != 1) return text_;
    const qreal width = visibleArea().width();
    // Elides with the same fitted font and width that paintEvent uses, so the measured text and
    // the drawn text agree.
    return QFontMetricsF(fittedFont(width)).elidedText(text_, Qt::ElideRight, width);
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.alpha() > 0) painter.fillRect(rect(), background_);
    if (text_.isEmpty()) return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area = lines_ == 1 ? visibleArea() : QRectF(rect());
    int flags = int(alignment_);
    if (lines_ != 1) flags |= Qt::TextWordWrap;
    painter.setFont(fittedFont(area.width()));
    const QString shown = shownText();
    if (shadowColor_.alpha() > 0) {
        painter.setPen(shadowColor_);
        painter.drawText(area.translated(shadowOffset_), flags, shown);
    }
    painter.setPen(color_);
    painter.drawText(area, flags, shown);
}

}  // namespace plastinka::platform::ui
