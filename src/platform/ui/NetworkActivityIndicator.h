#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "platform/ui/ActivityIndicatorView.h"

namespace plastinka {
class MainQueue;
}

namespace plastinka::ui {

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

// One request's count of the indicator: shown when started, taken back by
// done() when the answer is handled or, when the request is cancelled and
// its callbacks are dropped unanswered, once the last copy goes (on the main
// queue, whichever thread drops it). A request captures it in both of its
// callbacks, so the count is taken back exactly once whatever happens.
class NetworkActivity {
  public:
    // Either may be none (a test without an indicator): then nothing counts.
    static std::shared_ptr<NetworkActivity> start(MainQueue* queue,
                                                  NetworkActivityIndicator* indicator);
    ~NetworkActivity();
    NetworkActivity(const NetworkActivity&) = delete;
    NetworkActivity& operator=(const NetworkActivity&) = delete;

    void done();

  private:
    NetworkActivity(MainQueue* queue, NetworkActivityIndicator* indicator);
    MainQueue* queue_;
    NetworkActivityIndicator* indicator_;
    bool done_ = false;
};

}  // namespace plastinka::ui
