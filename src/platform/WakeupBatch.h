#pragma once

namespace plastinka::wakeups {

// Coalesces the wake-ups a thread gives other threads.
//
// A thread that hands work to a sleeping consumer pays for waking it, and the
// consumer pays for going back to sleep, once per hand-over. A loop that may
// hand over several items in one pass (the network thread finishing several
// transfers) opens a Batch for the pass: wake-ups asked for on that thread
// meanwhile run once each, when the outermost Batch ends, so the consumer
// finds the whole pass's work when it wakes.
class Batch {
  public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

// Runs wake(target) now, or, inside a Batch on this thread, once for this
// target when the batch ends. The target must outlive the batch.
void request(void* target, void (*wake)(void* target));

}  // namespace plastinka::wakeups
