// Delivery of notifications on the main queue: who is called, when, and
// never after removal or after the center is gone.
#include <gtest/gtest.h>

#include <thread>

#include "net/NotificationCenter.h"
#include "platform/ManualMainQueue.h"

namespace plastinka {
namespace {

TEST(NotificationCenterTest, MainQueueDeliveryChoosesObserversWhenDelivered) {
    ManualMainQueue main;
    NotificationCenter center;
    std::vector<std::string> seen;
    int removed = center.addObserver(
        "a", [&](const Notification& n) { seen.push_back("removed " + n.name); });
    center.addObserver("", [&](const Notification& n) { seen.push_back("all " + n.name); });
    int second = 0;
    // An observer that removes a later one: the later one is not called for
    // this notification either.
    center.addObserver("a", [&](const Notification&) {
        seen.push_back("remover");
        center.removeObserver(second);
    });
    second = center.addObserver("a", [&](const Notification&) { seen.push_back("second"); });

    auto keep = std::make_shared<int>(7);
    std::weak_ptr<int> weak = keep;
    std::thread poster([&] { center.postOnMainQueue(main, {"a", keep.get(), 1, keep}); });
    poster.join();
    keep.reset();
    EXPECT_FALSE(weak.expired());    // held until delivered
    center.removeObserver(removed);  // after posting, before delivery
    EXPECT_TRUE(seen.empty());       // nothing runs on the posting thread
    main.runPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"all a", "remover"}));
    EXPECT_TRUE(weak.expired());
}

TEST(NotificationCenterTest, NothingIsDeliveredOnceTheCenterIsGone) {
    ManualMainQueue main;
    int calls = 0;
    {
        NotificationCenter center;
        center.addObserver("", [&](const Notification&) { ++calls; });
        center.postOnMainQueue(main, {"b", nullptr, {}, nullptr});
        center.post("c", nullptr);  // synchronous, on this thread
        EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(main.runPending(), 1);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace plastinka
