/*
 * Draws a short text in a pill, optionally outlined and shadowed, over another widget. Setters
 * that change geometry call computeWidth and then computePosition before scheduling a repaint;
 * colour and shadow setters only repaint. computePosition reads the pill width that computeWidth
 * leaves in badgeFrame_, so that order matters. paintEvent draws the fill, then the outline, then
 * the text, each through withShadow.
 */
#include "views/BadgeView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/Accessibility.h"
#include "platform/ui/Label.h"

namespace plastinka::inline views {
namespace {

const QString kEllipsis = QStringLiteral("...");

// The pill: a straight-edged rectangle closed by half circles at both ends.
QPainterPath pillPath(const QRectF& frame) {
    // The corner radius is half the height: 10 points for the 20-point badge.
    const double r = frame.height() / 2.0;
    QPainterPath path;
    path.addRoundedRect(frame, r, r);
    return path;
}

// Draws `draw` with a soft black shadow under it when `on`.
template <typename Draw>
void withShadow(QPainter& painter, const QSize& size, bool on, Draw draw) {
    if (on) {
        // Offset (1, 1), blur 2, black at alpha 0.5: the layer is drawn in
        // black into a scratch image, blurred by a small box filter, then
        // laid under the layer.
        QImage layer(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(layer.rect(), QColor(0, 0, 0, 128));
        }
        QImage blurred(size, QImage::Format_ARGB32_Premultiplied);
        blurred.fill(Qt::transparent);
        {
            QPainter p(&blurred);
            // A 3×3 box filter. The centre has weight 0.3 and each of the eight neighbours 0.0875,
            // which adds up to 0.3 + 0.7 = 1.0, so the blur spreads the alpha without adding to
            // it.
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    p.setOpacity(dx == 0 && dy == 0 ? 0.3 : 0.0875);
                    p.drawImage(dx, dy, layer);
                }
            }
        }
        painter.drawImage(QPointF(1, 1), blurred);
    }
    // The shape itself is always drawn, over its shadow when there is one.
    draw(painter);
}

}  // namespace

BadgeView::BadgeView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // The badge reads as the text it shows.
    ui::setAccessibleRole(this, QAccessible::StaticText);
    // An empty measure installs the default, which also computes the first geometry.
    setTextMeasure({});
}

QFont BadgeView::badgeFont() { return ui::Label::systemFont(16, true); }

void BadgeView::setTextMeasure(TextMeasure measure) {
    if (!measure) {
        const QFontMetricsF metrics(badgeFont());
        // The metrics are copied into the lambda, so the measure does not depend on this call.
        measure = [metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    }
    measure_ = std::move(measure);
    computeWidth();
    computePosition();
    update();
}

void BadgeView::applyOutlinedDefaults() {
    textColor_ = Qt::gray;
    badgeColor_ = Qt::white;
    outline_ = true;
    outlineWidth_ = 3.0;
    computePosition();
    update();
}

void BadgeView::setText(const QString& text) {
    text_ = text;
    // Shortening starts over from the full text each time. The accessible name keeps the full
    // text, not the shortened one.
    displayinText_ = text;
    computeWidth();
    computePosition();
    update();
    if (accessibleName() != text) setAccessibleName(text);
}

void BadgeView::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void BadgeView::setBadgeColor(const QColor& color) {
    badgeColor_ = color;
    update();
}

void BadgeView::setOutline(bool outline) {
    outline_ = outline;
    // The left and right alignments keep clear of the outline.
    computePosition();
    update();
}

void BadgeView::setOutlineColor(const QColor& color) {
    outlineColor_ = color;
    update();
}

void BadgeView::setOutlineWidth(double width) {
    outlineWidth_ = width;
    computePosition();
    update();
}

void BadgeView::setHorizontalAlignment(int alignment) {
    horizontalAlignment_ = alignment;
    computePosition();
    update();
}

void BadgeView::setWidthMode(int mode) {
    widthMode_ = mode;
    computeWidth();
    computePosition();
    update();
}

void BadgeView::setShadow(bool on) {
    shadow_ = on;
    update();
}

void BadgeView::setShadowOfOutline(bool on) {
    shadowOfOutline_ = on;
    update();
}

void BadgeView::setShadowOfText(bool on) {
    shadowOfText_ = on;
    update();
}

void BadgeView::resizeEvent(QResizeEvent*) {
    computeWidth();
    computePosition();
}

void BadgeView::computeWidth() {
    const double viewWidth = width();
    badgeFrame_.setHeight(badgeHeight);
    // The pill is centred vertically: in a view 30 points high, its top is at 5.
    badgeFrame_.moveTop((height() - badgeHeight) / 2.0);
    // With no text, the pill is 24 wide, or 30 under WidthAtLeast30.
    double pill = 24.0;
    if (!displayinText_.isEmpty()) {
        // The text gets 6 points of padding on each side.
        pill = measure_(displayinText_) + 12.0;
        if (pill > viewWidth) {
            // Shorten two characters at a time until the text and "..." fit.
            QString current = text_;
            const double ellipsis = measure_(kEllipsis);
            // Example: view 50 and 8 points per character, so "..." is 24. "12345" gives 52 + 24 =
            // 76, too wide. "123" gives 60, still too wide. "1" gives 44 ≤ 50, so the badge shows
            // "1..." 44 wide.
            for (;;) {
                pill = measure_(current) + 12.0;
                if (pill + ellipsis <= viewWidth) {
                    displayinText_ = current + kEllipsis;
                    pill += ellipsis;
                    break;
                }
                // When under two characters are left and they still do not fit, a single space is
                // shown. The pill keeps the width of the last attempt.
                if (current.size() < 2) {
                    displayinText_ = QStringLiteral(" ");
                    break;
                }
                current.chop(2);
            }
        }
    }
    // WidthOfText keeps the measured width. Only WidthAtLeast30 sets a floor.
    if (widthMode_ == WidthAtLeast30) pill = std::max(pill, 30.0);
    badgeFrame_.setWidth(pill);
}

void BadgeView::computePosition() {
    const double pill = badgeFrame_.width();
    const double outline = outline_ ? outlineWidth_ : 0.0;
    double x = 0.0;
    switch (horizontalAlignment_) {
        case AlignLeft:
            x = outline;
            break;
        case AlignRight:
            // Example: view 100, pill 30, outline 3 gives x = 67, which keeps the pill clear of
            // the right edge by the outline.
            x = width() - pill - outline;
            break;
        default:
            // Centring ignores the outline. Any value other than left or right centres.
            x = (width() - pill) / 2.0;
            break;
    }
    badgeFrame_.moveLeft(x);
}

void BadgeView::paintEvent(QPaintEvent*) {
    // With no displayed text, nothing is drawn, not even the pill.
    if (displayinText_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath pill = pillPath(badgeFrame_);
    withShadow(painter, size(), shadow_, [&](QPainter& p) { p.fillPath(pill, badgeColor_); });
    if (outline_) {
        withShadow(painter, size(), shadowOfOutline_,
                   [&](QPainter& p) { p.strokePath(pill, QPen(outlineColor_, outlineWidth_)); });
    }
    withShadow(painter, size(), shadowOfText_, [&](QPainter& p) {
        p.setFont(badgeFont());
        p.setPen(textColor_);
        p.drawText(badgeFrame_, Qt::AlignCenter, displayinText_);
    });
}

}  // namespace plastinka::views
