#include "net/SerialQueue.h"

#include <pthread.h>

#include "platform/WakeupBatch.h"

namespace plastinka {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_->notify_all();
    thread_.join();
}

void SerialQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wakeups::notifyAll(wake_);
}

void SerialQueue::run() {
    // Thread names are limited to 15 characters: keep the label's tail.
    std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(pthread_self(), name.c_str());
    std::deque<Task> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_->wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            batch.swap(tasks_);
        }
        // What the tasks hand on (callbacks for the main thread) wakes its
        // receiver once for the whole batch; a task about to do slow work
        // flushes first (wakeups::flush), so nothing waits for that.
        wakeups::Batch wakeups;
        for (auto& task : batch) task();
        batch.clear();
    }
}

SerialQueue& SerialQueue::jsonProcessing() {
    static SerialQueue queue("org.plastinka.networking.json-request.processing");
    return queue;
}

SerialQueue& SerialQueue::imageProcessing() {
    static SerialQueue queue("org.plastinka.networking.image-request.processing");
    return queue;
}

}  // namespace plastinka
