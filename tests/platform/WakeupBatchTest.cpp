/*
 * Checks wakeups: outside a Batch, notifyAll on a shared condition variable wakes its waiter at
 * once. Inside a Batch on the same thread, the signal is held back, and each held signal is
 * notified once, when flush runs or the outermost Batch ends. A held signal stays alive through
 * shared ownership until it is notified. Sleeper is the waiting side: a thread that waits on its
 * signal and counts each wake.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/WakeupBatch.h"

namespace plastinka {
namespace {

using namespace std::chrono_literals;

// A consumer thread that counts how often its signal woke it.
class Sleeper {
  public:
    // The thread sets ready_ while holding the mutex and releases the mutex only inside wait. So
    // once isReady returns true, the thread is already waiting and no notify can be missed.
    Sleeper() {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            ready_ = true;
            while (!stopping_) {
                signal->wait(lock);
                ++wakes;
            }
        });
        while (!isReady()) std::this_thread::sleep_for(1ms);
    }
    ~Sleeper() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so the woken thread sees it and leaves its loop.
            stopping_ = true;
        }
        signal->notify_all();
        thread_.join();
    }
    bool isReady() {
        std::lock_guard lock(mutex_);
        return ready_;
    }
    // Waits a little for wake-ups in flight to land.
    int wakesAfterAMoment() {
        std::this_thread::sleep_for(50ms);
        return wakes.load();
    }

    // Shared ownership lets a Batch keep the signal alive past the Sleeper's own lifetime.
    std::shared_ptr<std::condition_variable> signal = std::make_shared<std::condition_variable>();
    std::atomic<int> wakes{0};

  private:
    std::mutex mutex_;
    bool ready_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

TEST(WakeupBatch, OutsideABatchEveryNotifyWakes) {
    Sleeper sleeper;
    wakeups::notifyAll(sleeper.signal);
    EXPECT_EQ(sleeper.wakesAfterAMoment(), 1);
    wakeups::notifyAll(sleeper.signal);
    EXPECT_EQ(sleeper.wakesAfterAMoment(), 2);
}

TEST(WakeupBatch, InsideNestedBatchesEachSignalWakesOnceWhenTheOutermostEnds) {
    Sleeper first, second;
    {
        wakeups::Batch outer;
        wakeups::notifyAll(first.signal);
        {
            wakeups::Batch inner;
            wakeups::notifyAll(first.signal);
            wakeups::notifyAll(second.signal);
        }
        // The inner batch has ended, but the outer one is still open, so neither sleeper has
        // woken.
        EXPECT_EQ(first.wakesAfterAMoment(), 0);
        EXPECT_EQ(second.wakes.load(), 0);
        wakeups::notifyAll(second.signal);
    }
    // first was notified twice and second was notified both inside and outside the inner batch,
    // yet each wakes once.
    EXPECT_EQ(first.wakesAfterAMoment(), 1);
    EXPECT_EQ(second.wakes.load(), 1);
}

TEST(WakeupBatch, FlushNotifiesWhatWasHeldBackAndKeepsBatching) {
    Sleeper sleeper;
    {
        wakeups::Batch batch;
        wakeups::notifyAll(sleeper.signal);
        // flush sends the held signal now, but the batch stays open, so the next notify is held
        // again until the batch closes.
        wakeups::flush();
        EXPECT_EQ(sleeper.wakesAfterAMoment(), 1);
        wakeups::notifyAll(sleeper.signal);
        EXPECT_EQ(sleeper.wakesAfterAMoment(), 1);
    }
    EXPECT_EQ(sleeper.wakesAfterAMoment(), 2);
}

TEST(WakeupBatch, AHeldBackSignalOutlivesItsOwner) {
    std::weak_ptr<std::condition_variable> watched;
    {
        wakeups::Batch batch;
        {
            Sleeper gone;
            watched = gone.signal;
            wakeups::notifyAll(gone.signal);
        }
        // The Sleeper is gone, but the batch still owns its signal.
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_TRUE(watched.expired());
}

TEST(WakeupBatch, ABatchHoldsOnlyItsOwnThreadsSignals) {
    Sleeper sleeper;
    wakeups::Batch batch;
    // A notify from another thread bypasses this thread's batch and wakes the sleeper at once.
    std::thread([&] { wakeups::notifyAll(sleeper.signal); }).join();
    EXPECT_EQ(sleeper.wakesAfterAMoment(), 1);
}

}  // namespace
}  // namespace plastinka
