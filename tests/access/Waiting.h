/*
 * Helpers for tests that run on the Qt event loop. waitUntil and spin pump events while polling a
 * condition or letting time pass. LogCapture sends the shared log sink into a locked list for as
 * long as the object lives.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace plastinka::testing {

// Runs the event loop until `done` holds or `seconds` pass.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 15.0) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // elapsed() is in milliseconds, hence the factor of 1000; on timeout it returns false
        // without checking `done` again.
        if (clock.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep keeps the poll from running without a pause between checks.
        QThread::msleep(2);
    }
    return true;
}

inline void spin(double seconds) {
    waitUntil([] { return false; }, seconds);
}

// Collects the log's lines while it lives.
class LogCapture {
  public:
    LogCapture() {
        log::setSink([this](log::Level, const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    // Clears the sink outright, so any sink set before the capture began is not restored.
    ~LogCapture() { log::setSink({}); }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The lines holding `text`.
    std::vector<std::string> matching(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace plastinka::testing
