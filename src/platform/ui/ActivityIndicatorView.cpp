/*
 * Draws a twelve-spoke wheel whose brightest spoke steps one place on each timer tick. Starting
 * and stopping switch the timer, the visibility and the busy state a screen reader sees. The
 * constructor leaves the wheel hidden and sized for its style. paintEvent reads phase_ and
 * animating_ to pick each spoke's alpha.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QPainter>

#include "platform/ui/Accessibility.h"

namespace plastinka::inline platform::ui {

ActivityIndicatorView::ActivityIndicatorView(Style style, QWidget* parent)
    : QWidget(parent),
      style_(style),
      color_(style == Style::Gray ? QColor(0x80, 0x80, 0x80) : QColor(Qt::white)) {
    installAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeForStyle(style));
    // Twelve steps a second, about 83 ms each, so the bright spoke goes once round per second.
    timer_.setInterval(1000 / 12);
    connect(&timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 12;
        update();
    });
    setVisible(false);
}

QSize ActivityIndicatorView::sizeForStyle(Style style) {
    return style == Style::WhiteLarge ? QSize(37, 37) : QSize(20, 20);
}

void ActivityIndicatorView::startAnimating() {
    const bool was = animating_;
    animating_ = true;
    timer_.start();
    show();
    // Only a real change from stopped to started is announced, so repeated calls stay silent; the
    // busy flag names which state changed.
    if (!was) {
        QAccessible::State busy;
        busy.busy = true;
        notifyStateChanged(this, busy);
    }
}

void ActivityIndicatorView::stopAnimating() {
    const bool was = animating_;
    animating_ = false;
    timer_.stop();
    if (hidesWhenStopped_) hide();
    update();
    if (was) {
        QAccessible::State busy;
        busy.busy = true;
        notifyStateChanged(this, busy);
    }
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!animating_) setVisible(!hides);
}

void ActivityIndicatorView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ActivityIndicatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.45;
    // A 20-pixel wheel gets 2-pixel spokes and a 37-pixel one gets 3.7.
    const qreal thickness = qMax<qreal>(2.0, side / 10.0);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        // The spoke at the current phase is the brightest; the rest trail off.
        const int age = (phase_ - i + 12) % 12;
        QColor spoke = color_;
        // Age 0 is opaque and age 11 is 1 − 0.77 = 0.23; a stopped wheel shows every spoke at half
        // alpha.
        spoke.setAlphaF(animating_ ? 1.0 - age * 0.07 : 0.5);
        QPen pen(spoke, thickness, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 30.0);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2.0));
        painter.restore();
    }
}

}  // namespace plastinka::platform::ui
