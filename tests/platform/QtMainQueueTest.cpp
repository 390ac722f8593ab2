/*
 * Checks QtMainQueue against a real Qt event loop. Tasks posted and timers scheduled from a worker
 * thread run on the main thread, a cancelled one-shot never fires, and a repeating timer can
 * cancel itself from its own task. Nothing runs unless the test spins the loop, which spinUntil
 * does under a wall-clock limit. The fixture creates the one QCoreApplication the suite needs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "platform/QtMainQueue.h"

namespace plastinka {
namespace {

// Spins the event loop until `done` or a generous wall-clock limit.
bool spinUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        // Processes events for at most 20 ms per pass, so the predicate is checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Checked again after the loop, so a condition met in the last pass still counts.
    return done();
}

class QtMainQueueTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication requires argc and argv to stay valid for as long as it
        // exists.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        // Created once and never deleted, since a process may hold only one application instance.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};

TEST_F(QtMainQueueTest, PostFromAnotherThreadRunsOnTheMainThread) {
    QtMainQueue queue;
    std::thread::id ranOn;
    std::thread worker([&] { queue.post([&] { ranOn = std::this_thread::get_id(); }); });
    // The worker has already finished, so the task can only run from this thread's event loop.
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return ranOn != std::thread::id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(QtMainQueueTest, OneShotFiresOnceAndCancelledOneNever) {
    QtMainQueue queue;
    int fired = 0, cancelledFired = 0;
    queue.after(0.01, [&] { ++fired; });
    TimerHandle cancelled = queue.after(0.01, [&] { ++cancelledFired; });
    cancelled.cancel();
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    // A further 100 ms of spinning gives a second firing, or the cancelled timer, the chance to
    // show up.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelledFired, 0);
}

TEST_F(QtMainQueueTest, RepeatingTimerStopsWhenCancelledFromItsOwnTask) {
    QtMainQueue queue;
    int ticks = 0;
    TimerHandle handle;
    handle = queue.every(0.005, [&] {
        // The task cancels on its third tick, and the extra spin below confirms that no fourth
        // tick follows.
        if (++ticks == 3) handle.cancel();
    });
    ASSERT_TRUE(spinUntil([&] { return ticks >= 3; }));
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, 3);
}

TEST_F(QtMainQueueTest, TimerScheduledFromAnotherThreadStillFires) {
    QtMainQueue queue;
    bool fired = false;
    std::thread worker([&] { queue.after(0.01, [&] { fired = true; }); });
    worker.join();
    EXPECT_TRUE(spinUntil([&] { return fired; }));
}

}  // namespace
}  // namespace plastinka
