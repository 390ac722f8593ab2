#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace plastinka::service {

// Limits how often one client address may try to sign in: at most `burst`
// attempts, refilled at one per `refill`. Guessing passwords from one address
// becomes slow; a person who mistypes a few times is not held up. Safe to use
// from any thread.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double burst, std::chrono::milliseconds refill) : burst_(burst), refill_(refill) {}

    // True when the address may try now (and counts the attempt).
    bool allow(const std::string& address, Clock::time_point now = Clock::now());
    // True when the address has no attempt left now (nothing is counted).
    // With allow() called only on failures, only failures use up the budget.
    bool exhausted(const std::string& address, Clock::time_point now = Clock::now());

  private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };

    double burst_;
    std::chrono::milliseconds refill_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

}  // namespace plastinka::service
