#include "net/SerialQueue.h"

#include <pthread.h>

#include "platform/WakeupBatch.h"

namespace plastinka::inline net {

namespace {

// The shared queues, made on first use and never destroyed.
std::mutex sharedMutex;
SerialQueue* jsonQueue = nullptr;
SerialQueue* imageQueue = nullptr;

SerialQueue& sharedQueue(SerialQueue*& queue, const char* label) {
    std::lock_guard lock(sharedMutex);
    if (!queue) queue = new SerialQueue(label);
    return *queue;
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_->notify_all();
    std::lock_guard join(joinMutex_);
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::stop() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropping_ = true;
        dropped.swap(tasks_);
    }
    wake_->notify_all();
    {
        std::lock_guard join(joinMutex_);
        if (thread_.joinable()) thread_.join();
    }
    // Dropped here, outside the lock: a task may hold the last reference to
    // what posts to this queue.
}

void SerialQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (dropping_.load()) return;  // the task goes after the lock is left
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
        for (auto& task : batch) {
            // stop() drops the rest of a batch too.
            if (dropping_.load()) break;
            task();
        }
        batch.clear();
    }
}

SerialQueue& SerialQueue::jsonProcessing() {
    return sharedQueue(jsonQueue, "org.plastinka.networking.json-request.processing");
}

SerialQueue& SerialQueue::imageProcessing() {
    return sharedQueue(imageQueue, "org.plastinka.networking.image-request.processing");
}

void SerialQueue::stopSharedQueues() {
    SerialQueue* json = nullptr;
    SerialQueue* image = nullptr;
    {
        std::lock_guard lock(sharedMutex);
        json = jsonQueue;
        image = imageQueue;
    }
    if (json) json->stop();
    if (image) image->stop();
}

}  // namespace plastinka::net
