#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plastinka {

// A named notification: who posted it and an optional value.
struct Notification {
    std::string name;
    const void* object = nullptr;  // the poster (an operation, a monitor, a client)
    std::any value;                // e.g. a reachability status as an int
};

// Delivers notifications to the observers registered for their name,
// synchronously, on the thread that posts. Observers may be added and
// removed from any thread, also from within an observer.
class NotificationCenter {
  public:
    using Observer = std::function<void(const Notification&)>;

    // Returns a token for removeObserver. Observers of "" receive every name.
    int addObserver(std::string name, Observer observer);
    void removeObserver(int token);

    void post(const Notification& notification);
    void post(std::string name, const void* object, std::any value = {});

  private:
    struct Entry {
        int token;
        std::string name;
        std::shared_ptr<Observer> observer;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    int nextToken_ = 1;
};

}  // namespace plastinka
