#include "platform/ui/NetworkActivityIndicator.h"

namespace plastinka::ui {

void NetworkActivityIndicator::show() {
    if (++count_ == 1) apply();
}

void NetworkActivityIndicator::hide() {
    if (count_ == 0) return;
    if (--count_ == 0) apply();
}

void NetworkActivityIndicator::setView(ActivityIndicatorView* view) {
    view_ = view;
    if (view_) {
        if (isVisible()) {
            view_->startAnimating();
        } else {
            view_->stopAnimating();
        }
    }
}

void NetworkActivityIndicator::apply() {
    if (view_) {
        if (isVisible()) {
            view_->startAnimating();
            view_->raise();
        } else {
            view_->stopAnimating();
        }
    }
    if (observer_) observer_(isVisible());
}

}  // namespace plastinka::ui
