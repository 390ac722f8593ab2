/*
 * Computes the overlay panel's size and the places of its mark, spinner and label from the status
 * text, and where the panel sits on screen. layoutForStatus takes the text measure as a parameter,
 * defaulting to measureStatusText.
 */
#include "views/RnProgressHUDLayout.h"

#include <QFontMetricsF>
#include <cmath>

#include "platform/ui/Label.h"

namespace plastinka::inline views {

QSizeF measureStatusText(const QString& text, QSizeF box) {
    const QFontMetricsF metrics(ui::Label::systemFont(16, true));
    return metrics
        .boundingRect(QRectF(QPointF(0, 0), box), Qt::AlignCenter | Qt::TextWordWrap, text)
        .size();
}

RnProgressHUDLayout layoutForStatus(const QString& status, const RnTextBoxMeasure& measure) {
    RnProgressHUDLayout layout;
    // With no text, the panel is a fixed 100 × 100 and the spinner sits at (50.5, 50.5).
    if (status.isEmpty()) {
        layout.panel = QSizeF(100, 100);
        layout.label = QRectF();
        layout.markCentre = QPointF(50, 36);
        layout.spinnerCentre = QPointF(std::ceil(100 / 2.0) + 0.5, std::ceil(100 / 2.0) + 0.5);
        return layout;
    }
    const QSizeF text = measure(status, QSizeF(200, 300));
    double width = 100;
    // Rounds up to an even width: a 137.3-wide text gives 138.
    if (text.width() > width) width = 2 * std::ceil(text.width() / 2.0);
    const double height = 80 + text.height();
    // Example: a text 30 high gives a height of 110, over 100, so the label sits at x = 12.
    if (height > 100) {
        layout.label = QRectF(12, 66, width, text.height());
    } else {
        layout.label = QRectF(0, 66, width + 24, text.height());
    }
    // Adds 24 points of side margin.
    width += 24;
    layout.panel = QSizeF(width, height);
    layout.markCentre = QPointF(width / 2.0, 36);
    layout.spinnerCentre = QPointF(std::ceil(width / 2.0) + 0.5, 40.5);
    return layout;
}

QPointF panelCentre(QSizeF screen, double keyboardHeight, double statusBarHeight) {
    double height = screen.height();
    if (keyboardHeight > 0) height += 2 * statusBarHeight;
    // Example: a 320 × 480 screen with no keyboard gives (160, 216). With a 216-point keyboard and
    // no status bar, it gives floor(264 × 0.45) = 118.
    return {screen.width() / 2.0, std::floor((height - keyboardHeight) * 0.45)};
}

}  // namespace plastinka::views
