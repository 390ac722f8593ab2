#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plastinka::inline net {

// A queue that runs its tasks one after another on its own thread, in the
// order they were added. Used for decoding response bodies off both the
// network thread and the main thread.
class SerialQueue {
  public:
    using Task = std::function<void()>;

    explicit SerialQueue(std::string label);
    // Runs the tasks already queued, then stops the thread (unless stop()
    // ended it before).
    ~SerialQueue();

    // Queues task; dropped without running once the queue has stopped.
    void post(Task task);
    const std::string& label() const { return label_; }

    // Ends the thread for good: the task running finishes, the tasks still
    // waiting are dropped without running, later posts are dropped. Returns
    // when nothing runs on the queue any more. Not from the queue's thread.
    void stop();

    // The queues shared by every operation of a kind, made on first use.
    // They are never destroyed (threads finishing late may still reach
    // them); stopSharedQueues() ends their threads.
    static SerialQueue& jsonProcessing();
    static SerialQueue& imageProcessing();
    static void stopSharedQueues();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

  private:
    void run();

    std::string label_;
    std::mutex mutex_;
    // Shared: a poster's batch may notify it after the queue is gone.
    std::shared_ptr<std::condition_variable> wake_ = std::make_shared<std::condition_variable>();
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::atomic<bool> dropping_{false};  // stop(): what waits is dropped, not run
    std::mutex joinMutex_;
    std::thread thread_;
};

}  // namespace plastinka::net
