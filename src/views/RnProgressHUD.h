#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/MainQueue.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "platform/ui/Tween.h"
#include "views/RnProgressHUDView.h"

namespace plastinka::inline views {

// The application's one progress overlay: a spinner with an optional status
// text while something runs, then a success or error mark with a text that
// fades out by itself. The application owns one RnProgressHUD for its main
// window and hands it to the screens; the overlay widget is made on first
// use and discarded once it has faded out (the next show makes a new one).
// Fades, scaling and the delayed dismissal run on the main queue's clock.
class RnProgressHUD : public QObject {
  public:
    enum MaskType {
        MaskNone = RnProgressHUDView::MaskNone,
        MaskClear = RnProgressHUDView::MaskClear,
        MaskBlack = RnProgressHUDView::MaskBlack,
        MaskGradient = RnProgressHUDView::MaskGradient,
    };
    static constexpr double kFadeSeconds = 0.15;
    static constexpr double kDefaultDismissDelay = 0.9;
    static constexpr double kSuccessDelay = 1.0;

    // `indicator` may be none.
    RnProgressHUD(MainQueue& queue, QWidget* window, ui::NetworkActivityIndicator* indicator);
    ~RnProgressHUD() override;

    void show();
    void showWithStatus(const QString& status);
    void showWithStatus(const QString& status, bool networkIndicator);
    void showWithMaskType(int maskType);
    void showWithStatus(const QString& status, int maskType);
    void showWithMaskType(int maskType, bool networkIndicator);
    void showWithStatus(const QString& status, int maskType, bool networkIndicator);
    // The view and the vertical position are not used: the overlay always
    // covers the main window.
    void showInView(QWidget* view);
    void showInView(QWidget* view, const QString& status);
    void showInView(QWidget* view, const QString& status, bool networkIndicator);
    void showInView(QWidget* view, const QString& status, bool networkIndicator, double posY);
    void showInView(QWidget* view, const QString& status, bool networkIndicator, double posY,
                    int maskType);

    void showSuccessWithStatus(const QString& status);
    void setStatus(const QString& status);
    void dismissWithSuccess(const QString& status);
    void dismissWithSuccess(const QString& status, double seconds);
    void dismissWithError(const QString& status);
    void dismissWithError(const QString& status, double seconds);
    void dismiss();

    // The keyboard (on screen) came or went: the panel moves out of its way.
    void keyboardWillShow(double height, double animationSeconds);
    void keyboardWillHide(double animationSeconds);

    // The overlay now, or none while hidden.
    RnProgressHUDView* overlay() const { return overlay_; }
    // Shown or showing (its target alpha is 1).
    bool isVisible() const { return overlay_ && overlay_->targetAlpha == 1.0; }
    bool hasPendingDismissal() const { return !fadeOutTimer_.isCancelled(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void dismissWithStatus(const QString& status, bool error, double seconds);
    void setNetworkIndicator(bool on);
    void positionPanel(double seconds);
    void discard();

    MainQueue& queue_;
    QPointer<QWidget> window_;
    ui::NetworkActivityIndicator* indicator_;
    QPointer<RnProgressHUDView> overlay_;
    QPointer<QWidget> previousKeyWindow_;
    bool showNetworkIndicator_ = false;
    TimerHandle fadeOutTimer_;
    ui::Tween fade_;
    ui::Tween move_;
    double keyboardHeight_ = 0.0;
};

}  // namespace plastinka::views
