// Many operations on one client's 4-wide queue against the local service,
// started, cancelled from the main thread and cancelled from observers of the
// start and finish notifications, while the network thread finishes others.
// Every round must drain, with at most one callback per operation and
// exactly one for each operation nobody cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "LocalService.h"
#include "net/HTTPClient.h"
#include "net/JSONRequestOperation.h"
#include "net/NotificationCenter.h"
#include "platform/ManualMainQueue.h"

namespace plastinka {
namespace {

using Clock = std::chrono::steady_clock;

// A deadlocked main thread cannot fail the test itself: this thread ends the
// program with a clear message when a round makes no progress for too long.
class Watchdog {
  public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!stopped_) {
                auto seen = progress_;
                if (wake_.wait_for(lock, limit_, [&] { return stopped_ || progress_ != seen; }))
                    continue;
                std::fprintf(stderr,
                             "deadlock: round %d made no progress for %lld s; operations left: "
                             "%d\n",
                             round_, static_cast<long long>(limit_.count()), left_);
                std::fflush(stderr);
                std::_Exit(3);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void progress(int round, int left) {
        std::lock_guard lock(mutex_);
        ++progress_;
        round_ = round;
        left_ = left;
        wake_.notify_all();
    }

  private:
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    long progress_ = 0;
    int round_ = 0;
    int left_ = 0;
    std::thread thread_;
};

struct Tracked {
    std::shared_ptr<HTTPRequestOperation> operation;
    int calls = 0;
};

TEST(OperationStressTest, EveryRoundDrainsWithOneCallbackOrNone) {
    testing::LocalService service;
    const std::string token = service.token();
    ManualMainQueue main;
    NotificationCenter center;
    HTTPClientOptions options;
    options.notifications = &center;
    options.monitorReachability = false;
    HTTPClient client(main, service.apiBase(), options);
    client.registerHTTPOperationClass(JSONRequestOperation::kind());

    constexpr int kOperationsPerRound = 24;
    const auto budget = std::chrono::seconds(12);
    const unsigned seed = static_cast<unsigned>(std::random_device{}());
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    std::vector<Tracked> round;
    std::atomic<int> offMainThread{0};
    const auto mainThread = std::this_thread::get_id();
    // Observers cancel some operation of the round at random, a running one
    // when there is one: the screens cancel lists and downloads from the
    // same notifications.
    auto cancelOne = [&](std::mt19937& r) {
        std::vector<HTTPRequestOperation*> running, unfinished;
        for (auto& tracked : round) {
            if (!tracked.operation || tracked.operation->isFinished()) continue;
            unfinished.push_back(tracked.operation.get());
            if (tracked.operation->isExecuting()) running.push_back(tracked.operation.get());
        }
        auto& pool = running.empty() || r() % 4 == 0 ? unfinished : running;
        if (!pool.empty()) pool[r() % pool.size()]->cancel();
    };
    std::mt19937 observerRandom(seed + 1);
    for (const char* name : {kOperationDidStartNotification, kOperationDidFinishNotification}) {
        center.addObserver(name, [&](const Notification&) {
            if (std::this_thread::get_id() != mainThread) ++offMainThread;
            if (observerRandom() % 2 == 0) cancelOne(observerRandom);
        });
    }

    Watchdog watchdog(std::chrono::seconds(10));
    const auto start = Clock::now();
    int rounds = 0;
    long callbacks = 0, cancelled = 0;
    while (Clock::now() - start < budget) {
        ++rounds;
        round.assign(kOperationsPerRound, {});
        for (int i = 0; i < kOperationsPerRound; ++i) {
            // JSON answers, an HTML page (a failure for the JSON kind) and a
            // larger body, so finishes and failures interleave.
            std::string path;
            switch (random() % 3) {
                case 0:
                    path = "audio.get?uid=1&access_token=" + token;
                    break;
                case 1:
                    path = "../blank.html";
                    break;
                default:
                    path = "audio.getAlbums?uid=1&access_token=" + token;
            }
            auto* slot = &round[i];
            round[i].operation = client.HTTPRequestOperationWithRequest(
                client.requestWithMethod("GET", path),
                [slot](HTTPRequestOperation&, const ResponseValue&) { ++slot->calls; },
                [slot](HTTPRequestOperation&, const ErrorRecord&) { ++slot->calls; });
        }
        // The main thread adds the operations a few at a time, so that it
        // starts some while the network thread finishes others, and keeps
        // cancelling until the queue drains. The last operations may finish
        // without posting anything (cancelled ones call nothing), so the
        // queue is looked at every millisecond.
        std::size_t added = 0;
        bool drained = false;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!drained && Clock::now() < deadline) {
            for (int burst = 1 + random() % 3; burst > 0 && added < round.size(); --burst) {
                client.enqueueHTTPRequestOperation(round[added++].operation);
            }
            if (random() % 6 == 0) cancelOne(random);
            drained = main.runUntil(
                [&] {
                    watchdog.progress(rounds,
                                      static_cast<int>(client.operationQueue().operationCount()));
                    return added == round.size() && client.operationQueue().operationCount() == 0;
                },
                0.001);
        }
        ASSERT_TRUE(drained) << "round " << rounds << " did not drain";
        for (auto& tracked : round) ASSERT_TRUE(tracked.operation->isFinished());
        // Callbacks already on their way (decoding, the main queue) arrive.
        main.runUntil(
            [&] {
                watchdog.progress(rounds, 0);
                for (auto& tracked : round) {
                    if (!tracked.operation->isCancelled() && tracked.calls == 0) return false;
                }
                return true;
            },
            5);
        main.runPending();
        for (std::size_t i = 0; i < round.size(); ++i) {
            const auto& tracked = round[i];
            SCOPED_TRACE("round " + std::to_string(rounds) + ", operation " + std::to_string(i));
            if (tracked.operation->isCancelled()) {
                ++cancelled;
                ASSERT_LE(tracked.calls, 1);
            } else {
                ASSERT_EQ(tracked.calls, 1);
            }
            callbacks += tracked.calls;
        }
    }
    round.clear();
    std::printf("%d rounds of %d operations: %ld callbacks, %ld cancelled\n", rounds,
                kOperationsPerRound, callbacks, cancelled);
    EXPECT_GE(rounds, 3);
    EXPECT_GT(cancelled, 0);
    EXPECT_GT(callbacks, 0);
    EXPECT_EQ(offMainThread.load(), 0) << "operation notifications reached an observer off the "
                                          "main thread";
}

}  // namespace
}  // namespace plastinka
