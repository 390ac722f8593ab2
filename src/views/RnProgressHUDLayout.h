#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

namespace plastinka::inline views {

// Where the overlay's parts go for a status text, in the panel's own
// coordinates.
struct RnProgressHUDLayout {
    QSizeF panel;
    QRectF label;
    QPointF markCentre;
    QPointF spinnerCentre;
};

// Measures a text wrapped within a box (200 × 300 points for the overlay)
// and gives its size.
using RnTextBoxMeasure = std::function<QSizeF(const QString& text, QSizeF box)>;

// The measure in the overlay's label font (white bold 16, wrapping at words).
QSizeF measureStatusText(const QString& text, QSizeF box);

RnProgressHUDLayout layoutForStatus(const QString& status,
                                    const RnTextBoxMeasure& measure = measureStatusText);

// The panel's centre on a screen of `screen` size with a keyboard of
// `keyboardHeight` points showing (0: none).
QPointF panelCentre(QSizeF screen, double keyboardHeight, double statusBarHeight = 0.0);

}  // namespace plastinka::views
