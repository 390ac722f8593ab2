/*
 * Runs tasks on one worker thread in order of their due time; tasks due at the same moment run in
 * the order they were posted. The tasks and the stop flag live in a State shared by this object
 * and the thread, guarded by one mutex and woken through one condition variable.
 */
#include "platform/media/MediaThread.h"

namespace plastinka::inline platform::inline media {

MediaThread::MediaThread() : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_] { run(state); });
}

MediaThread::~MediaThread() {
    // Pending tasks are moved out under the lock, so they are destroyed later without the mutex
    // held.
    std::multimap<Clock::time_point, Task> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->tasks);
    }
    state_->wake.notify_all();
    if (isCurrent()) {
        thread_.detach();  // finishes as soon as the running task returns
    } else {
        thread_.join();
    }
}

void MediaThread::post(Task task) { after(0.0, std::move(task)); }

void MediaThread::after(double seconds, Task task) {
    auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(std::max(0.0, seconds)));
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->tasks.emplace(due, std::move(task));
    }
    state_->wake.notify_all();
}

void MediaThread::run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->stopping) return;
        if (state->tasks.empty()) {
            state->wake.wait(lock);
            continue;
        }
        auto first = state->tasks.begin();
        if (first->first > Clock::now()) {
            state->wake.wait_until(lock, first->first);
            continue;
        }
        Task task = std::move(first->second);
        state->tasks.erase(first);
        // The lock is released while the task runs, so the task can post further tasks.
        lock.unlock();
        task();
        task = nullptr;  // released before the lock is taken again
        lock.lock();
    }
}

}  // namespace plastinka::platform::media
