#pragma once

#include <condition_variable>
#include <memory>

namespace plastinka::inline platform::wakeups {

// Coalesces the wake-ups a thread gives other threads.
//
// A thread that hands work to a sleeping consumer pays for waking it, and the
// consumer pays for going back to sleep, once per hand-over. A loop that may
// hand over several items in one stretch (the network thread finishing
// several transfers) opens a Batch: signals notified on that thread meanwhile
// are notified once each, when the outermost Batch ends, so the consumer
// finds the whole stretch's work when it wakes.
class Batch {
  public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

// Inside a Batch: notifies the signals held back so far now, and goes on
// batching. For a loop about to do something slow, so that what it already
// handed over does not wait for that.
void flush();

// Notifies every waiter on `signal` now, or, inside a Batch on this thread,
// once when the batch ends. A held-back signal is kept alive by the batch, so
// the consumer it belongs to may be gone by then.
void notifyAll(const std::shared_ptr<std::condition_variable>& signal);

}  // namespace plastinka::platform::wakeups
