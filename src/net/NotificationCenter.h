#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plastinka::inline platform {
class MainQueue;
}  // namespace plastinka::platform

namespace plastinka::inline net {

// A named notification: who posted it and an optional value.
struct Notification {
    std::string name;
    const void* object = nullptr;  // the poster (an operation, a monitor, a client)
    std::any value;                // e.g. a reachability status as an int
    // Keeps the poster alive until every observer has seen the notification,
    // when it is delivered later on another thread; may be empty.
    std::shared_ptr<const void> keepAlive;
};

// Delivers notifications to the observers registered for their name.
// post() calls them synchronously on the posting thread; postOnMainQueue()
// calls them later on the main thread, whatever thread posted. Observers may
// be added and removed from any thread, also from within an observer; an
// observer removed on the thread that delivers (the main thread, for the
// operations' notifications) is never called afterwards, even for a
// notification posted before.
class NotificationCenter {
  public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter();
    // Notifications still waiting for the main queue are dropped.
    ~NotificationCenter();

    // Returns a token for removeObserver. Observers of "" receive every name.
    int addObserver(std::string name, Observer observer);
    void removeObserver(int token);

    void post(const Notification& notification);
    void post(std::string name, const void* object, std::any value = {});
    // Delivers on `mainQueue`; the observers are chosen when it is delivered.
    void postOnMainQueue(MainQueue& mainQueue, Notification notification);

    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

  private:
    struct Entry {
        int token;
        std::string name;
        std::shared_ptr<Observer> observer;
        // Cleared on removal, so a delivery that already chose the observer
        // skips it.
        std::shared_ptr<std::atomic<bool>> active;
    };
    // Shared with deliveries waiting on the main queue, which find it gone
    // once the center is destroyed.
    struct Observers {
        std::mutex mutex;
        std::vector<Entry> entries;
        int nextToken = 1;
        void deliver(const Notification& notification);
    };
    std::shared_ptr<Observers> observers_;
};

}  // namespace plastinka::net
