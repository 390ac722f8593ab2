#pragma once

#include <memory>

namespace plastinka::inline platform {
class MainQueue;
}  // namespace plastinka::platform

namespace plastinka::inline platform::ui {

class NetworkActivityIndicator;

// One request's count of the network activity indicator: shown when started,
// taken back by done() when the answer is handled or, when the request is
// cancelled and its callbacks are dropped unanswered, once the last copy goes
// (on the main queue, whichever thread drops it). A request captures it in
// both of its callbacks, so the count is taken back exactly once whatever
// happens. Its own header, so that logic without widgets can count requests.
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

}  // namespace plastinka::platform::ui
