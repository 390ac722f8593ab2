#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MainQueue.h"

namespace plastinka::inline platform {

// A main queue for tests whose clock moves only when told to. The thread that
// calls runPending()/advance() plays the main thread. Timers fire in due
// order as time is advanced, without any real waiting; tasks posted from other
// threads (a network thread, say) are queued and run by the next
// runPending()/advance()/runUntil().
class ManualMainQueue final : public MainQueue {
  public:
    void post(Task task) override;
    TimerHandle after(double seconds, Task task) override;
    TimerHandle every(double seconds, Task task) override;
    double now() const override;

    // Runs posted tasks (including those they post) until none is left.
    // Returns how many ran.
    int runPending();

    // Moves the clock forward by `seconds`, running posted tasks and every
    // timer that falls due on the way, in time order, each with the clock set
    // to its due time.
    void advance(double seconds);

    // For tests that involve real threads: runs posted tasks as they arrive
    // until `done` holds or `realTimeoutSeconds` of wall time pass. The manual
    // clock does not move. Returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds = 10.0);

    // Number of live (not cancelled, not fired one-shot) timers.
    int pendingTimers() const;

  private:
    struct Timer {
        double due;
        double period;  // 0 for one-shot
        unsigned long sequence;
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    TimerHandle schedule(double seconds, double period, Task task);
    bool takeDueTimer(double limit, Timer& out);

    mutable std::mutex mutex_;
    // Shared: a poster's batch may notify it after the queue is gone.
    std::shared_ptr<std::condition_variable> posted_ = std::make_shared<std::condition_variable>();
    std::deque<Task> tasks_;
    std::vector<Timer> timers_;
    double now_ = 0.0;
    unsigned long sequence_ = 0;
};

}  // namespace plastinka::platform
