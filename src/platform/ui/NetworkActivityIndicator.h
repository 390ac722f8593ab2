#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NetworkActivity.h"

namespace plastinka::inline platform::ui {

// The network activity indicator: a small spinner in the top bar's corner,
// shown while any piece of work has asked for it. Each show() counts; each
// hide() takes one back (never below zero), so two overlapping requests keep
// it spinning until both have finished.
class NetworkActivityIndicator {
  public:
    NetworkActivityIndicator() = default;
    explicit NetworkActivityIndicator(ActivityIndicatorView* view) { setView(view); }

    void show();
    void hide();
    bool isVisible() const { return count_ > 0; }
    int count() const { return count_; }

    // The spinner to run while visible (may be none).
    void setView(ActivityIndicatorView* view);
    // Called with the new state whenever visibility changes.
    void setObserver(std::function<void(bool visible)> observer) {
        observer_ = std::move(observer);
    }

  private:
    void apply();

    int count_ = 0;
    QPointer<ActivityIndicatorView> view_;
    std::function<void(bool)> observer_;
};

}  // namespace plastinka::platform::ui
