/*
 * Keeps a token bucket per client address in one map under one mutex. Refill is worked out lazily
 * from the time since each bucket was last touched, so nothing runs between calls.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace plastinka::service {

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Seconds per token: with a refill of 60000 ms, a bucket at 0 tokens holds 2.5 after 150 s.
    const double perToken = std::chrono::duration<double>(refill_).count();
    // Full buckets carry nothing: forget them so that many addresses cannot
    // grow the table without bound.
    if (buckets_.size() > 10000) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double age = std::chrono::duration<double>(now - it->second.updated).count();
            it = it->second.tokens + age / perToken >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    // A new address starts full, so its first attempt leaves burst − 1 tokens.
    auto [it, made] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& bucket = it->second;
    if (!made) {
        const double age = std::chrono::duration<double>(now - bucket.updated).count();
        // Capped at burst; a `now` earlier than the last update adds nothing.
        bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, age) / perToken);
        bucket.updated = now;
    }
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

bool RateLimiter::exhausted(const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = buckets_.find(address);
    if (it == buckets_.end()) return false;
    const double perToken = std::chrono::duration<double>(refill_).count();
    const double age = std::chrono::duration<double>(now - it->second.updated).count();
    // Works out the same refill without storing it, so checking never changes the bucket; an
    // address never seen is never exhausted.
    return it->second.tokens + std::max(0.0, age) / perToken < 1.0;
}

}  // namespace plastinka::service
