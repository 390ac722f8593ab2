#include "net/NotificationCenter.h"

namespace plastinka {

int NotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard lock(mutex_);
    int token = nextToken_++;
    entries_.push_back({token, std::move(name), std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry.name.empty() || entry.name == notification.name)
                matching.push_back(entry.observer);
        }
    }
    for (const auto& observer : matching) (*observer)(notification);
}

void NotificationCenter::post(std::string name, const void* object, std::any value) {
    post(Notification{std::move(name), object, std::move(value)});
}

}  // namespace plastinka
