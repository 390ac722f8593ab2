/*
 * A test main queue whose clock, now_, moves only in advance(). post() appends under the mutex and
 * wakes runUntil() through the shared condition variable. Timers sit unsorted in a vector, and
 * advance() takes the earliest due one, sets the clock to its due time and runs it, then the tasks
 * posted meanwhile. Tasks and timers run with the mutex released, so they may post, schedule or
 * cancel.
 */
#include "platform/ManualMainQueue.h"

#include <algorithm>
#include <chrono>

#include "platform/WakeupBatch.h"

namespace plastinka::inline platform {

void ManualMainQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Like an event loop's wake-up, coalesced when the poster batches.
    wakeups::notifyAll(posted_);
}

// Due time counts from the manual clock, negative delays clamped to zero; the sequence number
// makes timers due at one instant fire in scheduling order.
TimerHandle ManualMainQueue::schedule(double seconds, double period, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    timers_.push_back(
        Timer{now_ + std::max(0.0, seconds), period, sequence_++, std::move(task), cancelled});
    return TimerHandle(cancelled);
}

TimerHandle ManualMainQueue::after(double seconds, Task task) {
    return schedule(seconds, 0.0, std::move(task));
}

// every(0) fires at once and then each 1e-6 s; every(2) fires at 2, 4, 6.
TimerHandle ManualMainQueue::every(double seconds, Task task) {
    // A zero period would fire forever at one instant.
    return schedule(seconds, std::max(seconds, 1e-6), std::move(task));
}

double ManualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// Each task runs unlocked and the queue is checked again after it, so tasks it posts run in this
// same call.
int ManualMainQueue::runPending() {
    int ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return ran;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

// A repeating timer is copied out and moved a period on with a fresh sequence, so it follows
// others due then: every(1) then advance(2.5) fires at 1 and 2, leaving the next at 3.
bool ManualMainQueue::takeDueTimer(double limit, Timer& out) {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled->load(); });
    auto earliest = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
        return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
    });
    if (earliest == timers_.end() || earliest->due > limit) return false;
    now_ = std::max(now_, earliest->due);
    if (earliest->period > 0) {
        out = *earliest;
        earliest->due += earliest->period;
        earliest->sequence = sequence_++;
    } else {
        out = std::move(*earliest);
        timers_.erase(earliest);
    }
    return true;
}

void ManualMainQueue::advance(double seconds) {
    double target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + std::max(0.0, seconds);
    }
    runPending();
    Timer timer;
    while (takeDueTimer(target, timer)) {
        // A cancel from another thread may land between taking and running.
        if (!timer.cancelled->load()) timer.task();
        runPending();
    }
    std::lock_guard lock(mutex_);
    // The clock ends on the target even when no timer reached it.
    now_ = target;
}

bool ManualMainQueue::runUntil(const std::function<bool()>& done, double realTimeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(realTimeoutSeconds));
    for (;;) {
        runPending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // The wait releases the mutex; the predicate also covers tasks queued before waiting. On
        // timeout one last run decides the result.
        if (!posted_->wait_until(lock, deadline, [&] { return !tasks_.empty(); })) {
            lock.unlock();
            runPending();
            return done();
        }
    }
}

int ManualMainQueue::pendingTimers() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                          [](const Timer& t) { return !t.cancelled->load(); }));
}

}  // namespace plastinka::platform
