#include "platform/WakeupBatch.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace plastinka::inline platform::wakeups {

namespace {

struct ThreadBatch {
    int depth = 0;
    std::vector<std::shared_ptr<std::condition_variable>> pending;
};

thread_local ThreadBatch current;

}  // namespace

Batch::Batch() { ++current.depth; }

Batch::~Batch() {
    if (--current.depth == 0) flush();
}

void flush() {
    // Taken first: a notified signal must not be notified twice when a
    // later batch on this thread ends.
    auto pending = std::exchange(current.pending, {});
    for (const auto& signal : pending) signal->notify_all();
}

void notifyAll(const std::shared_ptr<std::condition_variable>& signal) {
    if (current.depth == 0) {
        signal->notify_all();
        return;
    }
    auto& pending = current.pending;
    if (std::find(pending.begin(), pending.end(), signal) == pending.end()) {
        pending.push_back(signal);
    }
}

}  // namespace plastinka::platform::wakeups
