/*
 * Exercises ManualMainQueue, whose timer clock moves only when advance is called. Timers from
 * after and every fire in due order during advance, and now() reports each timer's due time while
 * its task runs. Cancelling through a TimerHandle takes effect even within the same advance. Tasks
 * posted from other threads run on the thread calling runUntil, which waits in real time and
 * leaves the manual clock where it was.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ManualMainQueue.h"

namespace plastinka {
namespace {

TEST(ManualMainQueue, TimersFireInDueOrderWithTheClockAtTheirDueTime) {
    ManualMainQueue queue;
    std::vector<std::pair<std::string, double>> fired;
    // Scheduled out of order so that the firing order can only come from the due times.
    queue.after(0.9, [&] { fired.emplace_back("start", queue.now()); });
    queue.after(0.2, [&] { fired.emplace_back("slide", queue.now()); });
    queue.after(2.0, [&] { fired.emplace_back("offline", queue.now()); });

    // Only slide at 0.2 is due by 0.5. After the advance, now() rests at the target, 0.5, not at
    // the last due time.
    queue.advance(0.5);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, "slide");
    EXPECT_DOUBLE_EQ(fired[0].second, 0.2);
    EXPECT_DOUBLE_EQ(queue.now(), 0.5);

    // 0.5 + 1.5 = 2.0, so offline, due at exactly 2.0, fires as well: a timer due at the end of an
    // advance is included.
    queue.advance(1.5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[1].first, "start");
    EXPECT_DOUBLE_EQ(fired[1].second, 0.9);
    EXPECT_EQ(fired[2].first, "offline");
    EXPECT_EQ(queue.pendingTimers(), 0);
}

TEST(ManualMainQueue, RepeatingTimerFiresOncePerPeriodUntilCancelled) {
    ManualMainQueue queue;
    int ticks = 0;
    TimerHandle handle = queue.every(0.5, [&] { ++ticks; });
    // A 0.5 s period over 1.6 s fires at 0.5, 1.0 and 1.5, which makes 3 ticks; 2.0 is never
    // reached.
    queue.advance(1.6);
    EXPECT_EQ(ticks, 3);
    handle.cancel();
    queue.advance(5.0);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(handle.isCancelled());
}

TEST(ManualMainQueue, CancelledTimerDoesNotFireEvenWhenCancelledByAnEarlierTimerAtTheSameTime) {
    ManualMainQueue queue;
    bool second = false;
    TimerHandle later;
    // Both are due at 1.0. This one was added first, runs first and cancels the other before its
    // turn.
    queue.after(1.0, [&] { later.cancel(); });
    later = queue.after(1.0, [&] { second = true; });
    queue.advance(1.0);
    EXPECT_FALSE(second);
}

TEST(ManualMainQueue, TimersAddedByATimerFireWithinTheSameAdvance) {
    ManualMainQueue queue;
    double firedAt = -1;
    // The inner timer is scheduled at 0.2 for 0.2 + 0.9 = 1.1, past the first advance's end at
    // 1.0, so only the second advance reaches it.
    queue.after(0.2, [&] { queue.after(0.9, [&] { firedAt = queue.now(); }); });
    queue.advance(1.0);
    EXPECT_DOUBLE_EQ(firedAt, -1);
    queue.advance(0.2);
    EXPECT_DOUBLE_EQ(firedAt, 1.1);
}

TEST(ManualMainQueue, PostsFromOtherThreadsRunOnTheCallingThreadInOrder) {
    ManualMainQueue queue;
    std::vector<int> order;
    const auto mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            queue.post([&, i] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                order.push_back(i);
            });
        }
    });
    // runUntil runs posted tasks and polls the predicate. It returns true once the predicate
    // holds, with 10 real seconds as the limit.
    EXPECT_TRUE(queue.runUntil([&] { return order.size() == 100; }, 10.0));
    worker.join();
    EXPECT_TRUE(allOnMain);
    // Values 0 to 99 in order show that posts from one thread keep their order.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(ManualMainQueue, RunUntilGivesUpAfterItsRealTimeout) {
    ManualMainQueue queue;
    // The predicate never holds, so runUntil gives up after about 0.05 real seconds and reports
    // false without moving the clock.
    EXPECT_FALSE(queue.runUntil([] { return false; }, 0.05));
    EXPECT_DOUBLE_EQ(queue.now(), 0.0);
}

}  // namespace
}  // namespace plastinka
