/*
 * Keeps one progress overlay over the main window. Every show overload funnels into the
 * three-argument showWithStatus, which creates the overlay lazily, resets it to spinner mode and
 * fades it in. The dismissal calls swap the spinner for a mark and schedule dismiss(), which fades
 * the overlay out and then deletes it. The overlay's targetAlpha records which way the last fade
 * is headed; isVisible, show and dismiss all compare against it, so a show during a fade-out keeps
 * the overlay. setNetworkIndicator, positionPanel and the resize filter keep the indicator, the
 * panel position and the overlay size in step.
 */
#include "views/RnProgressHUD.h"

#include <QApplication>
#include <QEvent>

#include "images/Artwork.h"

namespace plastinka::inline views {

RnProgressHUD::RnProgressHUD(MainQueue& queue, QWidget* window,
                             ui::NetworkActivityIndicator* indicator)
    : queue_(queue), window_(window), indicator_(indicator) {
    // The filter watches for window resizes, handled in eventFilter.
    if (window) window->installEventFilter(this);
}

RnProgressHUD::~RnProgressHUD() {
    // The timer and tweens capture this, so they are stopped before the object goes away.
    fadeOutTimer_.cancel();
    fade_.stop();
    move_.stop();
    // Releases this object's count on the shared indicator, if it holds one.
    setNetworkIndicator(false);
    if (window_) window_->removeEventFilter(this);
    // The overlay is a child of the window, so it is deleted explicitly here; a null pointer
    // deletes nothing.
    delete overlay_.data();
}

// Overloads that omit a value fill in MaskNone for the mask and true for the network indicator.
void RnProgressHUD::show() { showWithStatus(QString(), MaskNone, true); }
void RnProgressHUD::showWithStatus(const QString& status) {
    showWithStatus(status, MaskNone, true);
}
void RnProgressHUD::showWithStatus(const QString& status, bool networkIndicator) {
    showWithStatus(status, MaskNone, networkIndicator);
}
void RnProgressHUD::showWithMaskType(int maskType) { showWithStatus(QString(), maskType, true); }
void RnProgressHUD::showWithStatus(const QString& status, int maskType) {
    showWithStatus(status, maskType, true);
}
void RnProgressHUD::showWithMaskType(int maskType, bool networkIndicator) {
    showWithStatus(QString(), maskType, networkIndicator);
}
void RnProgressHUD::showInView(QWidget*) { show(); }
void RnProgressHUD::showInView(QWidget*, const QString& status) { showWithStatus(status); }
void RnProgressHUD::showInView(QWidget*, const QString& status, bool networkIndicator) {
    showWithStatus(status, networkIndicator);
}
void RnProgressHUD::showInView(QWidget*, const QString& status, bool networkIndicator, double) {
    showWithStatus(status, networkIndicator);
}
void RnProgressHUD::showInView(QWidget*, const QString& status, bool networkIndicator, double,
                               int maskType) {
    showWithStatus(status, maskType, networkIndicator);
}

void RnProgressHUD::setNetworkIndicator(bool on) {
    // The overlay holds at most one count of the shared indicator, so
    // repeated shows and dismissals keep it balanced.
    if (on == showNetworkIndicator_) return;
    showNetworkIndicator_ = on;
    // The flag is updated even without an indicator, so the balance check above stays correct.
    if (!indicator_) return;
    if (on) {
        indicator_->show();
    } else {
        indicator_->hide();
    }
}

void RnProgressHUD::showWithStatus(const QString& status, int maskType, bool networkIndicator) {
    // window_ is a QPointer, so nothing is shown once the window has been destroyed.
    if (!window_) return;
    // A show between a dismissWith call and its timer cancels the pending fade-out.
    fadeOutTimer_.cancel();
    setNetworkIndicator(networkIndicator);
    if (!overlay_) {
        overlay_ = new RnProgressHUDView(window_);
        // Starts hidden, so the isHidden branch below records focus and sets the geometry.
        overlay_->hide();
    }
    RnProgressHUDView* overlay = overlay_;
    // Clears any success or error mark left from an earlier dismissal, since the spinner shows
    // instead.
    overlay->setMark({});
    overlay->setMaskType(maskType);
    overlay->setStatus(status);
    overlay->startSpinner();
    if (overlay->isHidden()) {
        // Focus is recorded only when the overlay first appears, so repeated shows do not
        // overwrite it.
        previousKeyWindow_ = QApplication::focusWidget();
        overlay->setGeometry(window_->rect());
        overlay->show();
    }
    overlay->raise();
    // A mask that blocks touches takes the keys too.
    if (maskType != MaskNone) overlay->setFocus(Qt::OtherFocusReason);
    // Jumps straight to the centre for the current keyboard height, with no animation.
    positionPanel(0.0);
    // A show while already visible does not restart the fade. A show during a fade-out reverses it
    // from the current alpha.
    if (overlay->targetAlpha != 1.0) {
        overlay->targetAlpha = 1.0;
        // The panel grows in from 1.3 and shrinks to 1 over 0.15 s.
        overlay->setScale(1.3);
        const double fromAlpha = overlay->alpha();
        const double fromScale = overlay->scale();
        fade_.start(queue_, kFadeSeconds, [this, fromAlpha, fromScale](double t) {
            // The overlay may have been deleted while the tween ran.
            if (!overlay_) return;
            overlay_->setAlpha(ui::lerp(fromAlpha, 1.0, t));
            overlay_->setScale(ui::lerp(fromScale, 1.0, t));
        });
    }
    overlay->update();
}

void RnProgressHUD::showSuccessWithStatus(const QString& status) {
    // The spinner is replaced at once by the success mark, which fades after 1.0 s.
    show();
    dismissWithSuccess(status, kSuccessDelay);
}

void RnProgressHUD::setStatus(const QString& status) {
    if (!overlay_) return;
    overlay_->setStatus(status);
    // A new text changes the panel size, so it is recentred.
    positionPanel(0.0);
}

void RnProgressHUD::dismissWithSuccess(const QString& status) {
    dismissWithStatus(status, false, kDefaultDismissDelay);
}
void RnProgressHUD::dismissWithSuccess(const QString& status, double seconds) {
    dismissWithStatus(status, false, seconds);
}
void RnProgressHUD::dismissWithError(const QString& status) {
    dismissWithStatus(status, true, kDefaultDismissDelay);
}
void RnProgressHUD::dismissWithError(const QString& status, double seconds) {
    dismissWithStatus(status, true, seconds);
}

void RnProgressHUD::dismissWithStatus(const QString& status, bool error, double seconds) {
    // Does nothing when there is no overlay or it is already fading out.
    if (!isVisible()) return;
    setNetworkIndicator(false);
    overlay_->setMark(artwork::image(error ? QStringLiteral("RnProgressHUD.bundle/error.png")
                                           : QStringLiteral("RnProgressHUD.bundle/success.png")));
    overlay_->setStatus(status);
    positionPanel(0.0);
    overlay_->stopSpinner();
    fadeOutTimer_.cancel();
    // Replaces any earlier pending dismissal; the short overloads use a 0.9 s delay.
    fadeOutTimer_ = queue_.after(seconds, [this] { dismiss(); });
}

void RnProgressHUD::dismiss() {
    fadeOutTimer_.cancel();
    setNetworkIndicator(false);
    // The timer and indicator are cleared even when no fade starts.
    if (!overlay_ || overlay_->targetAlpha == 0.0) return;
    overlay_->targetAlpha = 0.0;
    const double fromAlpha = overlay_->alpha();
    const double fromScale = overlay_->scale();
    fade_.start(
        queue_, kFadeSeconds,
        [this, fromAlpha, fromScale](double t) {
            if (!overlay_) return;
            overlay_->setAlpha(ui::lerp(fromAlpha, 0.0, t));
            // The panel shrinks to 0.8 as it fades.
            overlay_->setScale(ui::lerp(fromScale, 0.8, t));
        },
        [this] {
            // A show during the fade wants the overlay kept.
            if (overlay_ && overlay_->targetAlpha == 0.0) discard();
        });
}

void RnProgressHUD::discard() {
    move_.stop();
    RnProgressHUDView* overlay = overlay_;
    overlay_ = nullptr;
    // Read before deletion; focus goes back only if the overlay held it, which happens with a
    // mask.
    const bool hadFocus = overlay && overlay->hasFocus();
    delete overlay;
    if (previousKeyWindow_ && hadFocus) previousKeyWindow_->setFocus(Qt::OtherFocusReason);
    previousKeyWindow_ = nullptr;
}

void RnProgressHUD::positionPanel(double seconds) {
    if (!overlay_ || !window_) return;
    const QPointF to = panelCentre(QSizeF(window_->size()), keyboardHeight_);
    // Zero or negative seconds jump to the position and stop any move in progress.
    if (seconds <= 0.0) {
        move_.stop();
        overlay_->setPanelCentre(to);
        return;
    }
    // Starts from the current centre, so a move interrupted by another continues smoothly.
    const QPointF from = overlay_->panelFrame().center();
    move_.start(queue_, seconds, [this, from, to](double t) {
        if (overlay_)
            overlay_->setPanelCentre(
                QPointF(ui::lerp(from.x(), to.x(), t), ui::lerp(from.y(), to.y(), t)));
    });
}

void RnProgressHUD::keyboardWillShow(double height, double animationSeconds) {
    // Stored so later shows and resizes also keep clear of the keyboard.
    keyboardHeight_ = height;
    positionPanel(animationSeconds);
}

void RnProgressHUD::keyboardWillHide(double animationSeconds) {
    keyboardHeight_ = 0.0;
    positionPanel(animationSeconds);
}

bool RnProgressHUD::eventFilter(QObject* watched, QEvent* event) {
    // The overlay covers the main window and follows its size.
    if (watched == window_ && event->type() == QEvent::Resize && overlay_) {
        overlay_->setGeometry(window_->rect());
        positionPanel(0.0);
    }
    // Returns false, so the window still receives every event.
    return false;
}

}  // namespace plastinka::views
