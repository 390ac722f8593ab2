/*
 * Keeps the fault switches in one list behind a mutex, so any request thread can add, clear, list
 * or take them; ids count up from one and clear does not reset them.
 */
#include "Faults.h"

namespace plastinka::service {

int64_t FaultRules::add(FaultRule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rule.id = nextId_++;
    rules_.push_back(std::move(rule));
    return rules_.back().id;
}

void FaultRules::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.clear();
}

std::vector<FaultRule> FaultRules::list() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rules_;
}

std::optional<FaultRule> FaultRules::take(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        // A prefix match: compare gives 0 only when the path starts with pathPrefix, so an empty
        // prefix matches every path.
        if (path.compare(0, it->pathPrefix.size(), it->pathPrefix) != 0) continue;
        FaultRule rule = *it;
        // The rule is copied before erase, so the last use is still returned.
        if (it->times > 0 && --it->times == 0) rules_.erase(it);
        return rule;
    }
    return std::nullopt;
}

}  // namespace plastinka::service
