#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/WakeupBatch.h"

namespace plastinka {
namespace {

struct Counter {
    int wakes = 0;
    static void wake(void* self) { ++static_cast<Counter*>(self)->wakes; }
};

TEST(WakeupBatch, OutsideABatchAWakeRunsAtOnce) {
    Counter counter;
    wakeups::request(&counter, &Counter::wake);
    wakeups::request(&counter, &Counter::wake);
    EXPECT_EQ(counter.wakes, 2);
}

TEST(WakeupBatch, InsideNestedBatchesEachTargetWakesOnceWhenTheOutermostEnds) {
    Counter first, second;
    {
        wakeups::Batch outer;
        wakeups::request(&first, &Counter::wake);
        {
            wakeups::Batch inner;
            wakeups::request(&first, &Counter::wake);
            wakeups::request(&second, &Counter::wake);
        }
        EXPECT_EQ(first.wakes, 0);
        EXPECT_EQ(second.wakes, 0);
        wakeups::request(&second, &Counter::wake);
    }
    EXPECT_EQ(first.wakes, 1);
    EXPECT_EQ(second.wakes, 1);

    // The batch is over: the next request is not held back.
    wakeups::request(&first, &Counter::wake);
    EXPECT_EQ(first.wakes, 2);
}

TEST(WakeupBatch, ABatchHoldsOnlyItsOwnThreadsWakes) {
    Counter counter;
    wakeups::Batch batch;
    std::thread other([&] { wakeups::request(&counter, &Counter::wake); });
    other.join();
    EXPECT_EQ(counter.wakes, 1);
}

}  // namespace
}  // namespace plastinka
