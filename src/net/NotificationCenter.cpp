/*
 * Keeps observers in a shared Observers block guarded by its mutex. Delivery copies the matching
 * entries under the lock and calls them after releasing it. Each entry carries an active flag that
 * removal clears, so a delivery that already copied a removed observer skips it.
 */
#include "net/NotificationCenter.h"

#include "platform/MainQueue.h"

namespace plastinka::inline net {

NotificationCenter::NotificationCenter() : observers_(std::make_shared<Observers>()) {}

NotificationCenter::~NotificationCenter() = default;

int NotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard lock(observers_->mutex);
    // Tokens count up from 1, so no two observers share one.
    int token = observers_->nextToken++;
    observers_->entries.push_back({token, std::move(name),
                                   std::make_shared<Observer>(std::move(observer)),
                                   std::make_shared<std::atomic<bool>>(true)});
    return token;
}

void NotificationCenter::removeObserver(int token) {
    std::lock_guard lock(observers_->mutex);
    std::erase_if(observers_->entries, [token](const Entry& entry) {
        if (entry.token != token) return false;
        entry.active->store(false);
        return true;
    });
}

void NotificationCenter::Observers::deliver(const Notification& notification) {
    // The copies hold shared_ptrs to the observer and its flag, which stay alive even after
    // removal erases the entry.
    std::vector<Entry> matching;
    {
        std::lock_guard lock(mutex);
        for (const auto& entry : entries) {
            if (entry.name.empty() || entry.name == notification.name) matching.push_back(entry);
        }
    }
    // Called outside the lock: an observer may add or remove observers, or
    // post, from within.
    for (const auto& entry : matching) {
        if (entry.active->load()) (*entry.observer)(notification);
    }
}

void NotificationCenter::post(const Notification& notification) {
    observers_->deliver(notification);
}

void NotificationCenter::post(std::string name, const void* object, std::any value) {
    post(Notification{std::move(name), object, std::move(value), nullptr});
}

void NotificationCenter::postOnMainQueue(MainQueue& mainQueue, Notification notification) {
    // The posted task keeps only a weak reference, so once the center is destroyed it finds
    // nothing and drops the notification.
    mainQueue.post(
        [observers = std::weak_ptr<Observers>(observers_), notification = std::move(notification)] {
            if (auto alive = observers.lock()) alive->deliver(notification);
        });
}

}  // namespace plastinka::net
