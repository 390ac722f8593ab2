#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "net/URLConnectionOperation.h"

namespace plastinka::inline net {

// Runs request operations, at most `maxConcurrentOperationCount` at once, in
// the order they were added. The queue keeps each operation until it has
// finished, and keeps itself alive while it holds any, so operations queued
// by a client that is released meanwhile still run to the end.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
  public:
    static std::shared_ptr<OperationQueue> create(int maxConcurrentOperationCount);

    void addOperation(std::shared_ptr<URLConnectionOperation> operation);
    // Cancels every operation the queue holds; pending ones finish at once
    // without loading.
    void cancelAllOperations();

    std::vector<std::shared_ptr<URLConnectionOperation>> operations() const;
    std::size_t operationCount() const;
    int maxConcurrentOperationCount() const { return maxConcurrent_; }

  private:
    explicit OperationQueue(int maxConcurrentOperationCount);
    void operationDidFinish(URLConnectionOperation* operation);
    void startWhatFits(bool startCancelled = false);

    const int maxConcurrent_;
    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<URLConnectionOperation>> pending_;
    std::vector<std::shared_ptr<URLConnectionOperation>> running_;
};

}  // namespace plastinka::net
