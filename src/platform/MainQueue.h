#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace plastinka::inline platform {

// A handle on a scheduled timer. Cancelling is idempotent and safe from any
// thread; a cancelled timer never fires again, even if it was already due.
// Dropping the handle does not cancel the timer.
class TimerHandle {
  public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<std::atomic<bool>> cancelled)
        : cancelled_(std::move(cancelled)) {}

    void cancel() {
        if (cancelled_) cancelled_->store(true);
    }
    bool isCancelled() const { return !cancelled_ || cancelled_->load(); }

  private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// The main thread's queue: all application state lives on the main thread,
// and work from other threads (network, decoding, media) reaches it through
// post(). Timers run on the main thread too.
class MainQueue {
  public:
    using Task = std::function<void()>;

    virtual ~MainQueue() = default;

    // Runs task on the main thread, after the tasks posted before it.
    // Safe to call from any thread.
    virtual void post(Task task) = 0;

    // Runs task once on the main thread after `seconds`.
    virtual TimerHandle after(double seconds, Task task) = 0;

    // Runs task on the main thread every `seconds` until cancelled.
    virtual TimerHandle every(double seconds, Task task) = 0;

    // Monotonic time in seconds; only differences are meaningful.
    virtual double now() const = 0;
};

}  // namespace plastinka::platform
