#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "views/RnProgressHUDLayout.h"

namespace plastinka::inline views {

// The overlay itself: a transparent layer the size of the main window with
// the mask drawn over the screen and, at its centre point, the panel
// (`hudView`) holding the spinner or the mark and the status label. The
// manager RnProgressHUD drives it; everything is painted here, so fading and
// scaling the panel takes one paint.
class RnProgressHUDView : public QWidget {
  public:
    // 1 none (touches go through), 2 clear, 3 black, 4 gradient.
    enum MaskType { MaskNone = 1, MaskClear = 2, MaskBlack = 3, MaskGradient = 4 };

    explicit RnProgressHUDView(QWidget* window);

    void setMaskType(int maskType);
    int maskType() const { return maskType_; }
    void setStatus(const QString& status);
    const QString& status() const { return status_; }
    void setMark(const QImage& image);  // a null image hides the mark
    bool isMarkShown() const { return !mark_.isNull(); }
    void startSpinner();
    void stopSpinner();
    bool isSpinnerAnimating() const { return spinning_; }

    void setPanelCentre(QPointF centre);
    // The panel's frame in the overlay (unscaled).
    QRectF panelFrame() const;
    const RnProgressHUDLayout& layout() const { return layout_; }

    // What the fades move.
    void setAlpha(double alpha);
    double alpha() const { return alpha_; }
    void setScale(double scale);
    double scale() const { return scale_; }
    // 1 from the start of a show, 0 from the start of a dismissal.
    double targetAlpha = 0.0;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintSpinner(QPainter& painter, QPointF centre);

    int maskType_ = MaskNone;
    QString status_;
    QImage mark_;
    bool spinning_ = false;
    int phase_ = 0;
    QTimer spinTimer_;
    QPointF centre_;
    RnProgressHUDLayout layout_;
    double alpha_ = 0.0;
    double scale_ = 1.0;
};

}  // namespace plastinka::views
