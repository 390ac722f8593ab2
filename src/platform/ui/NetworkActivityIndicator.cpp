/*
 * Counts overlapping requests for the spinner and acts only when the count goes from 0 to 1 or
 * back to 0. A NetworkActivity adds one when started and takes it back once, either through done()
 * or, if that never ran, from its destructor via the main queue.
 */
#include "platform/ui/NetworkActivityIndicator.h"

#include "platform/MainQueue.h"

namespace plastinka::inline platform::ui {

void NetworkActivityIndicator::show() {
    // Later shows only count.
    if (++count_ == 1) apply();
}

void NetworkActivityIndicator::hide() {
    // Extra hides keep the count at zero.
    if (count_ == 0) return;
    if (--count_ == 0) apply();
}

void NetworkActivityIndicator::setView(ActivityIndicatorView* view) {
    view_ = view;
    if (view_) {
        // Brings a newly set view to the current state without calling the observer.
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

std::shared_ptr<NetworkActivity> NetworkActivity::start(MainQueue* queue,
                                                        NetworkActivityIndicator* indicator) {
    if (indicator != nullptr) indicator->show();
    // The constructor is private, so the pointer is built with new rather than make_shared.
    return std::shared_ptr<NetworkActivity>(new NetworkActivity(queue, indicator));
}

NetworkActivity::NetworkActivity(MainQueue* queue, NetworkActivityIndicator* indicator)
    : queue_(queue), indicator_(indicator) {}

NetworkActivity::~NetworkActivity() {
    if (done_ || indicator_ == nullptr || queue_ == nullptr) return;
    // Posted so the hide runs on the main queue whichever thread drops the last copy; only the
    // indicator pointer is captured, since this object is being destroyed.
    queue_->post([indicator = indicator_] { indicator->hide(); });
}

void NetworkActivity::done() {
    if (done_) return;
    done_ = true;
    if (indicator_ != nullptr) indicator_->hide();
}

}  // namespace plastinka::platform::ui
