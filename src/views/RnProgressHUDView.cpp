/*
 * Paints the whole overlay in paintEvent: the optional mask, then the rounded panel scaled about
 * its centre, then the mark, spinner and status text, all at the current alpha. Each setter stores
 * its value and asks for a repaint. setStatus also recomputes the layout that panelFrame and
 * painting read. A timer advances the spinner phase about 12 times a second while spinning.
 */
#include "views/RnProgressHUDView.h"

#include <QPainter>
#include <QRadialGradient>

#include "platform/ui/Accessibility.h"
#include "platform/ui/Label.h"

namespace plastinka::inline views {

RnProgressHUDView::RnProgressHUDView(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // While shown, the overlay reads as its status.
    ui::setAccessibleRole(this, QAccessible::Notification);
    // An interval of 83 ms, about 12 steps a second.
    spinTimer_.setInterval(1000 / 12);
    connect(&spinTimer_, &QTimer::timeout, this, [this] {
        // The phase cycles through 0 to 11, one step per spoke.
        phase_ = (phase_ + 1) % 12;
        update();
    });
    // Uses the empty-status layout until a status is set.
    layout_ = layoutForStatus({});
    if (window) setGeometry(window->rect());
}

void RnProgressHUDView::setMaskType(int maskType) {
    maskType_ = maskType;
    // MaskNone lets clicks through to the window; every other mask catches them.
    setAttribute(Qt::WA_TransparentForMouseEvents, maskType_ == MaskNone);
    update();
}

void RnProgressHUDView::setStatus(const QString& status) {
    status_ = status;
    layout_ = layoutForStatus(status);
    update();
    if (accessibleName() != status) setAccessibleName(status);
}

void RnProgressHUDView::setMark(const QImage& image) {
    mark_ = image;
    update();
}

void RnProgressHUDView::startSpinner() {
    spinning_ = true;
    spinTimer_.start();
    update();
}

void RnProgressHUDView::stopSpinner() {
    spinning_ = false;
    spinTimer_.stop();
    update();
}

void RnProgressHUDView::setPanelCentre(QPointF centre) {
    centre_ = centre;
    update();
}

QRectF RnProgressHUDView::panelFrame() const {
    QRectF frame(QPointF(0, 0), layout_.panel);
    // Centred on the point set by setPanelCentre.
    frame.moveCenter(centre_);
    return frame;
}

void RnProgressHUDView::setAlpha(double alpha) {
    alpha_ = alpha;
    update();
}

void RnProgressHUDView::setScale(double scale) {
    scale_ = scale;
    update();
}

void RnProgressHUDView::paintSpinner(QPainter& painter, QPointF centre) {
    // The large white wheel, 37 × 37.
    const double outer = 37 / 2.0;
    const double inner = outer * 0.45;
    painter.save();
    painter.translate(centre);
    for (int i = 0; i < 12; ++i) {
        // The spoke at the phase is brightest. Example: at phase 3, spoke 1 has age 2 and alpha
        // 0.86, and spoke 4 has age 11 and alpha 0.23.
        const int age = (phase_ - i + 12) % 12;
        QColor spoke(Qt::white);
        spoke.setAlphaF(1.0 - age * 0.07);
        painter.setPen(QPen(spoke, 3.7, Qt::SolidLine, Qt::RoundCap));
        // Each spoke runs from radius 8.325 to 16.65.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + 1.85));
        // Twelve turns of 30 degrees bring the painter back round a full circle.
        painter.rotate(30);
    }
    painter.restore();
}

void RnProgressHUDView::paintEvent(QPaintEvent*) {
    // A fully faded overlay paints nothing.
    if (alpha_ <= 0.0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    if (maskType_ == MaskBlack) {
        // MaskClear paints no mask but still takes clicks.
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
    } else if (maskType_ == MaskGradient) {
        const QPointF centre = QRectF(rect()).center();
        QRadialGradient gradient(centre, std::min(width(), height()));
        gradient.setColorAt(0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor(0, 0, 0, 191));
        painter.fillRect(rect(), gradient);
    }
    // The panel, scaled about its centre.
    const QRectF frame = panelFrame();
    // Moves to the panel's centre, scales there, then moves back to its corner, so scaling is
    // about the centre and the layout's panel coordinates apply.
    painter.translate(frame.center());
    painter.scale(scale_, scale_);
    painter.translate(-frame.width() / 2.0, -frame.height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 204));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), frame.size()), 10, 10);
    if (!mark_.isNull()) {
        QRectF mark(0, 0, 28, 28);
        mark.moveCenter(layout_.markCentre);
        painter.drawImage(mark, mark_);
    }
    if (spinning_) paintSpinner(painter, layout_.spinnerCentre);
    if (!status_.isEmpty()) {
        QFont font = ui::Label::systemFont(16, true);
        // Shrink the font until the text fits the label.
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        // Shrinks one pixel at a time and stops at 9 px, even if the text still overflows.
        while (font.pixelSize() > 9 &&
               QFontMetricsF(font).boundingRect(layout_.label, flags, status_).width() >
                   layout_.label.width() + 0.5) {
            font.setPixelSize(font.pixelSize() - 1);
        }
        painter.setFont(font);
        painter.setPen(Qt::black);
        // A black copy drawn 1 px higher sits behind the white text.
        painter.drawText(layout_.label.translated(0, -1), flags, status_);
        painter.setPen(Qt::white);
        painter.drawText(layout_.label, flags, status_);
    }
}

}  // namespace plastinka::views
