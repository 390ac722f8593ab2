#include "platform/WakeupBatch.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace plastinka::wakeups {

namespace {

struct Pending {
    void* target;
    void (*wake)(void*);
};

struct ThreadBatch {
    int depth = 0;
    std::vector<Pending> pending;
};

thread_local ThreadBatch current;

}  // namespace

Batch::Batch() { ++current.depth; }

Batch::~Batch() {
    if (--current.depth > 0) return;
    // A wake-up may post again (and so ask for another): take the list first.
    auto pending = std::exchange(current.pending, {});
    for (const auto& item : pending) item.wake(item.target);
}

void request(void* target, void (*wake)(void*)) {
    if (current.depth == 0) {
        wake(target);
        return;
    }
    auto& pending = current.pending;
    bool asked = std::any_of(pending.begin(), pending.end(),
                             [target](const Pending& item) { return item.target == target; });
    if (!asked) pending.push_back({target, wake});
}

}  // namespace plastinka::wakeups
