/*
 * Formats, filters and masks the process log. The shared State, built on first use, holds the
 * minimum level, the secret and the sink, and one mutex guards all three. write() keeps that lock
 * for its whole run, so lines from different threads stay whole and sink calls never overlap;
 * redact() copies the secret under the lock and masks outside it.
 */
#include "platform/Log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace plastinka::inline platform::log {
namespace {

struct State {
    std::mutex mutex;
    // Read once, when the first call into this log builds State; setting the variable later
    // changes nothing.
    Level minimum = std::getenv("PLASTINKA_DEBUG") ? Level::Debug : Level::Info;
    std::string secret;
    Sink sink;
};

State& state() {
    static State s;
    return s;
}

const char* levelName(Level level) {
    switch (level) {
        case Level::Debug:
            return "debug";
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "?";
}

std::string timestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    // The remainder of the epoch milliseconds: a count ending in 1234 prints as ".234".
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return buffer;
}

bool endsTokenValue(char c) {
    return c == '&' || c == '#' || c == ' ' || c == '"' || c == '\'' || c == '\n' || c == '\t' ||
           c == ';' || c == ',' || c == '<' || c == '>';
}

// Two passes: the value after each "access_token=" up to a terminator becomes "***"
// ("?access_token=abc&x=1" gives "?access_token=***&x=1"; an empty value stays empty), then each
// occurrence of the secret in that result is replaced.
std::string redactWith(std::string_view line, const std::string& secret) {
    static constexpr std::string_view kKey = "access_token=";
    std::string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        if (line.compare(i, kKey.size(), kKey) == 0) {
            out.append(kKey);
            i += kKey.size();
            size_t end = i;
            while (end < line.size() && !endsTokenValue(line[end])) ++end;
            if (end > i) out.append("***");
            i = end;
        } else {
            out.push_back(line[i++]);
        }
    }
    // An empty secret would match at every position, so the second pass is skipped.
    if (secret.empty() || secret == "***") return out;
    size_t at = 0;
    while ((at = out.find(secret, at)) != std::string::npos) {
        out.replace(at, secret.size(), "***");
        // Resumes past the inserted mask so it is not searched again.
        at += 3;
    }
    return out;
}

}  // namespace

void setMinimumLevel(Level level) {
    std::lock_guard lock(state().mutex);
    state().minimum = level;
}

void setSecret(std::string secret) {
    std::lock_guard lock(state().mutex);
    state().secret = std::move(secret);
}

std::string redact(std::string_view line) {
    std::string secret;
    {
        std::lock_guard lock(state().mutex);
        secret = state().secret;
    }
    return redactWith(line, secret);
}

void setSink(Sink sink) {
    std::lock_guard lock(state().mutex);
    state().sink = std::move(sink);
}

void write(Level level, std::string_view message) {
    std::lock_guard lock(state().mutex);
    State& s = state();
    // Levels compare by enumerator value, Debug lowest, so a minimum of Warning passes only
    // Warning and Error.
    if (level < s.minimum) return;
    std::string line = timestamp() + " [" + levelName(level) + "] " + redactWith(message, s.secret);
    if (s.sink) {
        // The sink gets the line without a newline and runs while the lock is held.
        s.sink(level, line);
        return;
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace plastinka::platform::log
