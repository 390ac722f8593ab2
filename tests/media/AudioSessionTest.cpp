/*
 * Checks AudioSession on its own, driven by a ManualMainQueue that runs queued work only when the
 * test calls runPending. The first test covers the return codes for set-up calls made too early or
 * twice. The second checks that interruptions delivered from another thread are held until the
 * main thread runs them, and then reach the listener and the delegate in order. The last checks
 * that work queued by a destroyed session has no effect.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ManualMainQueue.h"
#include "platform/media/AudioSession.h"

namespace plastinka {
namespace {

// Keeps the names of the delegate calls in arrival order, so they can be compared with the states
// the listener sees.
struct RecordingDelegate : AudioSessionDelegate {
    std::vector<std::string> calls;
    void beginInterruption() override { calls.push_back("begin"); }
    void endInterruption() override { calls.push_back("end"); }
};

TEST(AudioSessionTest, SetUpCallsSucceedInOrderAndReportMisuse) {
    ManualMainQueue main;
    AudioSession session(main);
    // Before initialize, both a property write and activation are refused with kNotInitialized
    // rather than being stored for later.
    EXPECT_EQ(
        session.setProperty(AudioSession::kCategoryProperty, AudioSession::kCategoryMediaPlayback),
        AudioSession::kNotInitialized);
    EXPECT_EQ(session.setActive(true), AudioSession::kNotInitialized);
    EXPECT_EQ(session.initialize([](std::uint32_t) {}), AudioSession::kNoError);
    // A second initialize is refused even with a new listener, so the first listener stays in
    // place.
    EXPECT_EQ(session.initialize([](std::uint32_t) {}), AudioSession::kAlreadyInitialized);
    EXPECT_EQ(
        session.setProperty(AudioSession::kCategoryProperty, AudioSession::kCategoryMediaPlayback),
        AudioSession::kNoError);
    EXPECT_EQ(session.category(), AudioSession::kCategoryMediaPlayback);
    EXPECT_EQ(session.setActive(true), AudioSession::kNoError);
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(session.setActive(false, AudioSession::kSetActiveFlagNotifyOthersOnDeactivation));
    EXPECT_FALSE(session.isActive());
}

TEST(AudioSessionTest, InterruptionsReachListenerAndDelegateOnTheMainThread) {
    ManualMainQueue main;
    AudioSession session(main);
    std::vector<std::uint32_t> states;
    // Taken on the test thread, which is also the thread that calls runPending below.
    std::thread::id mainThread = std::this_thread::get_id();
    bool onMain = true;
    session.initialize([&](std::uint32_t state) {
        states.push_back(state);
        onMain = onMain && std::this_thread::get_id() == mainThread;
    });
    RecordingDelegate delegate;
    session.setDelegate(&delegate);

    // Both deliveries come from a second thread, as a desktop notification would, and finish
    // before join returns.
    std::thread desktop([&] {
        session.deliverInterruption(AudioSession::BeginInterruption);
        session.deliverInterruption(AudioSession::EndInterruption);
    });
    desktop.join();
    EXPECT_TRUE(states.empty()) << "nothing runs before the main thread takes it";
    main.runPending();
    // BeginInterruption reaches the listener as 1 and EndInterruption as 0, in the order they were
    // delivered.
    EXPECT_EQ(states, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"begin", "end"}));
}

// The delivery is queued while the session is alive and run after it is destroyed; the listener
// must not be called.
TEST(AudioSessionTest, NothingArrivesAfterTheSessionIsGone) {
    ManualMainQueue main;
    int calls = 0;
    {
        AudioSession session(main);
        session.initialize([&](std::uint32_t) { ++calls; });
        session.deliverInterruption(AudioSession::BeginInterruption);
    }
    // The queue outlives the session, so the queued work does run here, but calls stays 0.
    main.runPending();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace plastinka
