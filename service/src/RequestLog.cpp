#include "RequestLog.h"

namespace plastinka::service {

void RequestLog::add(RecordedRequest request) {
    std::lock_guard<std::mutex> lock(mutex_);
    request.sequence = next_++;
    if (entries_.size() >= limit_) {
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(limit_ / 2));
    }
    entries_.push_back(std::move(request));
}

std::vector<RecordedRequest> RequestLog::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace plastinka::service
