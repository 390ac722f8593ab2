/*
 * Writes one line per call to standard error, stamped with the current UTC time to the second,
 * such as 2024-…T10:15:00Z. A function-local mutex keeps lines from concurrent threads from
 * interleaving.
 */
#include "ServiceLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace plastinka::service {

void logLine(std::string_view level, std::string_view message) {
    static std::mutex mutex;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "%s plastinka-service %.*s: %.*s\n", stamp, static_cast<int>(level.size()),
                 level.data(), static_cast<int>(message.size()), message.data());
}

}  // namespace plastinka::service
