#include "net/OperationQueue.h"

#include <algorithm>

namespace plastinka::inline net {

OperationQueue::OperationQueue(int maxConcurrentOperationCount)
    : maxConcurrent_(std::max(1, maxConcurrentOperationCount)) {}

std::shared_ptr<OperationQueue> OperationQueue::create(int maxConcurrentOperationCount) {
    return std::shared_ptr<OperationQueue>(new OperationQueue(maxConcurrentOperationCount));
}

void OperationQueue::addOperation(std::shared_ptr<URLConnectionOperation> operation) {
    if (!operation || operation->isFinished()) return;
    // The observer holds the queue until the operation finishes. A waiting
    // operation that is cancelled is started at once, so that it finishes
    // without waiting for room.
    operation->addStateObserver(
        [queue = shared_from_this()](URLConnectionOperation& op, std::string_view key) {
            if (key == "isFinished" && op.isFinished()) {
                queue->operationDidFinish(&op);
            } else if (key == "isCancelled") {
                queue->startWhatFits(true);
            }
        });
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(operation));
    }
    startWhatFits();
}

void OperationQueue::startWhatFits(bool startCancelled) {
    // One at a time, each started outside the queue's lock: starting takes
    // the operation's lock, and a finishing operation calls back into the
    // queue.
    for (;;) {
        std::shared_ptr<URLConnectionOperation> next;
        {
            std::lock_guard lock(mutex_);
            // In order, while there is room; a cancelled operation only needs
            // starting to finish, so it takes no room.
            auto it = pending_.begin();
            bool fits =
                it != pending_.end() &&
                ((*it)->isCancelled() || static_cast<int>(running_.size()) < maxConcurrent_);
            if (!fits && startCancelled) {
                it = std::find_if(pending_.begin(), pending_.end(),
                                  [](const auto& operation) { return operation->isCancelled(); });
                fits = it != pending_.end();
            }
            if (!fits) return;
            next = std::move(*it);
            pending_.erase(it);
            running_.push_back(next);
        }
        next->start();
    }
}

void OperationQueue::operationDidFinish(URLConnectionOperation* operation) {
    {
        std::lock_guard lock(mutex_);
        std::erase_if(running_,
                      [operation](const auto& entry) { return entry.get() == operation; });
    }
    startWhatFits();
}

void OperationQueue::cancelAllOperations() {
    // Waiting operations first: a running one that ends meanwhile must not
    // let a waiting one start loading.
    std::vector<std::shared_ptr<URLConnectionOperation>> waiting, running;
    {
        std::lock_guard lock(mutex_);
        waiting.assign(pending_.begin(), pending_.end());
        running = running_;
    }
    for (auto& operation : waiting) operation->cancel();
    for (auto& operation : running) operation->cancel();
    startWhatFits(true);
}

std::vector<std::shared_ptr<URLConnectionOperation>> OperationQueue::operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<URLConnectionOperation>> all(running_.begin(), running_.end());
    all.insert(all.end(), pending_.begin(), pending_.end());
    return all;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return running_.size() + pending_.size();
}

}  // namespace plastinka::net
