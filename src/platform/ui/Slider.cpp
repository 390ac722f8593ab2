/*
 * Turns pointer, keyboard and assistive input into a clamped value on a horizontal track,
 * repaints, and hands the value to the action set by setValueChangedAction. Mouse presses and
 * drags map a pointer x through moveTo into setValue. A continuous slider reports from moveTo
 * whenever the value actually moved; a non-continuous one reports once, on release. Keys and
 * assistive setting go through setValueByUser, which wraps the change in touchesBegan and
 * touchesEnded. Escape, hiding, disabling or window deactivation end a drag through
 * cancelTracking, which reports nothing.
 */
#include "platform/ui/Slider.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/Accessibility.h"

namespace plastinka::inline platform::ui {
namespace {

// Thumb diameter; the track is inset by half of it at each end, so the thumb stays inside the
// widget at the minimum and the maximum.
constexpr double kThumb = 23.0;
constexpr double kTrack = 9.0;

}  // namespace

Slider::Slider(QWidget* parent) : QWidget(parent) {
    installAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    resize(200, 40);
}

// Raising the minimum past the maximum pulls the maximum up with it, so the range never inverts;
// setValue then clamps the current value into the new range.
void Slider::setMinimumValue(double value) {
    minimum_ = value;
    maximum_ = std::max(maximum_, minimum_);
    setValue(value_);
}

void Slider::setMaximumValue(double value) {
    maximum_ = value;
    minimum_ = std::min(minimum_, maximum_);
    setValue(value_);
}

void Slider::setValue(double value) {
    value = std::clamp(value, minimum_, maximum_);
    // An unchanged value returns here, so there is no repaint and no accessibility notice;
    // reporting is left to the callers.
    if (value == value_) return;
    value_ = value;
    update();
    notifyValueChanged(this, value_);
}

void Slider::setValueByUser(double value) {
    // As a tap on the track at that value: the touch begins, the thumb
    // moves, the touch ends and the change is reported.
    touchesBegan();
    setValue(value);
    touchesEnded();
    report();
}

void Slider::setMinimumTrackTintColor(const QColor& color) {
    minimumTrack_ = color;
    update();
}

void Slider::setMaximumTrackTintColor(const QColor& color) {
    maximumTrack_ = color;
    update();
}

QRectF Slider::trackRect() const {
    // Example: a 200 by 40 widget gives a track from x 11.5, width 177, and from y 15.5, height 9.
    return {kThumb / 2.0, (height() - kTrack) / 2.0, width() - kThumb, kTrack};
}

double Slider::thumbX() const {
    const QRectF track = trackRect();
    const double span = maximum_ - minimum_;
    // An empty range (minimum equal to maximum) puts the thumb at the left end instead of dividing
    // by zero.
    const double t = span > 0 ? (value_ - minimum_) / span : 0.0;
    return track.left() + t * track.width();
}

void Slider::moveTo(double x) {
    const QRectF track = trackRect();
    // Example: on the 177 wide track starting at 11.5, x 100 gives t = 88.5 / 177 = 0.5, the
    // middle of the range.
    const double t =
        track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0.0;
    const double before = value_;
    setValue(minimum_ + t * (maximum_ - minimum_));
    // Compared with the value before the move, so dragging along a step that leaves the value
    // unchanged reports nothing.
    if (continuous_ && value_ != before) report();
}

void Slider::report() {
    if (changed_) changed_(*this);
}

void Slider::mousePressEvent(QMouseEvent* event) {
    // Ignored presses go on to the parent; a disabled slider never starts tracking.
    if (event->button() != Qt::LeftButton || !isEnabled()) return event->ignore();
    touchesBegan();
    tracking_ = true;
    const double x = event->position().x();
    // Holding the thumb keeps it under the pointer where it was caught;
    // pressing the track brings the thumb there.
    grab_ = std::abs(x - thumbX()) <= kThumb / 2.0 ? x - thumbX() : 0.0;
    moveTo(x - grab_);
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
    if (tracking_) moveTo(event->position().x() - grab_);
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracking_ || event->button() != Qt::LeftButton) return;
    moveTo(event->position().x() - grab_);
    tracking_ = false;
    touchesEnded();
    // Reported even when the release leaves the value where the press found it.
    if (!continuous_) report();
}

void Slider::cancelTracking() {
    // Returns when nothing is tracked, so touchesCancelled is called at most once per touch,
    // however many of these events follow.
    if (!tracking_) return;
    tracking_ = false;
    touchesCancelled();
}

void Slider::keyPressEvent(QKeyEvent* event) {
    // Cancelling keeps the value where the drag left it.
    if (event->key() == Qt::Key_Escape && tracking_) return cancelTracking();
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && !tracking_ && isEnabled()) {
        // Without a key step, a twentieth of the range: 0 to 1 moves by 0.05. Arrow keys do
        // nothing while the mouse holds the thumb.
        const double step = keyStep_ > 0.0 ? keyStep_ : (maximum_ - minimum_) / 20.0;
        switch (event->key()) {
            case Qt::Key_Left:
                return setValueByUser(value_ - step);
            case Qt::Key_Right:
                return setValueByUser(value_ + step);
            case Qt::Key_Home:
                return setValueByUser(minimum_);
            case Qt::Key_End:
                return setValueByUser(maximum_);
            default:
                break;
        }
    }
    // Other keys, and any key with modifiers, go on to QWidget.
    QWidget::keyPressEvent(event);
}

void Slider::hideEvent(QHideEvent* event) {
    cancelTracking();
    QWidget::hideEvent(event);
}

void Slider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) cancelTracking();
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) cancelTracking();
    QWidget::changeEvent(event);
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const QRectF track = trackRect();
    const double x = thumbX();
    const double r = kTrack / 2.0;
    painter.setPen(Qt::NoPen);
    // The unfilled part, then the filled part over it.
    painter.setBrush(maximumTrack_);
    painter.drawRoundedRect(track, r, r);
    painter.setBrush(minimumTrack_);
    // The filled part runs one radius past the thumb's centre, so its rounded end is hidden under
    // the thumb.
    painter.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left() + r, kTrack), r, r);
    // A thin rim keeps a clear track visible on any background.
    painter.setPen(QPen(QColor(0, 0, 0, 70), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const QPointF centre(x, height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 80));
    // The shadow is the thumb's circle drawn 1.5 below it.
    painter.drawEllipse(centre + QPointF(0, 1.5), kThumb / 2.0, kThumb / 2.0);
    painter.setBrush(tracking_ ? QColor(0xDD, 0xE3, 0xEA) : QColor(0xFA, 0xFA, 0xFB));
    painter.setPen(QPen(QColor(0x9A, 0xA3, 0xAD), 1));
    painter.drawEllipse(centre, kThumb / 2.0 - 0.5, kThumb / 2.0 - 0.5);
}

}  // namespace plastinka::platform::ui
