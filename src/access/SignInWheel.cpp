/*
 * Puts a large white activity wheel in the middle of an 80-pixel dark rounded square, which starts
 * hidden. start shows the square, raises it over its siblings and spins the wheel; stop reverses
 * both. centre places the square in the middle of the parent and must run again whenever the
 * parent resizes.
 */
#include "access/SignInWheel.h"

#include "platform/ui/ActivityIndicatorView.h"

namespace plastinka::inline access {

namespace {
constexpr int kSide = 80;  // the dark square round the wheel
}

SignInWheel::SignInWheel(QWidget* parent) : QWidget(parent) {
    setObjectName("loadingView");
    setAttribute(Qt::WA_StyledBackground);
    // Only the square itself: an unqualified rule would paint the wheel too.
    setStyleSheet("#loadingView { background-color: rgba(0, 0, 0, 150); border-radius: 10px; }");
    setAccessibleName("Загрузка");
    indicator_ = new ui::ActivityIndicatorView(ui::ActivityIndicatorView::Style::WhiteLarge, this);
    const QSize wheel =
        ui::ActivityIndicatorView::sizeForStyle(ui::ActivityIndicatorView::Style::WhiteLarge);
    // The wheel is centred in the square: a wheel 40 wide would sit at (80 − 40) / 2 = 20 from the
    // left.
    indicator_->setGeometry((kSide - wheel.width()) / 2, (kSide - wheel.height()) / 2,
                            wheel.width(), wheel.height());
    hide();
    centre();
}

void SignInWheel::start() {
    show();
    raise();
    indicator_->startAnimating();
}

void SignInWheel::stop() {
    indicator_->stopAnimating();
    hide();
}

void SignInWheel::centre() {
    const QWidget* parent = parentWidget();
    if (parent == nullptr) return;
    setGeometry((parent->width() - kSide) / 2, (parent->height() - kSide) / 2, kSide, kSide);
}

}  // namespace plastinka::access
