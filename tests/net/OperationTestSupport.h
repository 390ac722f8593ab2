/*
 * Records what an operation's success and failure callbacks delivered, and polls a condition
 * without running main-queue tasks. success() and failure() capture the current thread's id when
 * they are built, so they must be built on the thread that pumps the main queue. Each callback
 * then counts itself and clears onMainThread if it ran elsewhere. Both keep a pointer to the
 * Outcome, which must outlive the operation's callbacks.
 */
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "json/TypedText.h"
#include "json/Value.h"
#include "net/HTTPRequestOperation.h"
#include "platform/ErrorRecord.h"
#include "platform/ManualMainQueue.h"

namespace plastinka::test {

// What the callbacks of one operation delivered, and on which thread.
struct Outcome {
    int successes = 0;
    int failures = 0;
    bool onMainThread = true;
    std::optional<std::string> data;  // raw body
    std::optional<std::string> json;  // typed text of the JSON value, "none" for no value
    ErrorRecord error;

    int calls() const { return successes + failures; }

    HTTPRequestOperation::SuccessCallback success() {
        auto main = std::this_thread::get_id();
        return [this, main](HTTPRequestOperation&, const ResponseValue& value) {
            ++successes;
            onMainThread = onMainThread && std::this_thread::get_id() == main;
            if (value.data) data = *value.data;
            // Each success overwrites json, so only the last value remains; a missing JSON value
            // is recorded as the text none.
            json = value.json ? json::toTypedText(*value.json) : std::string("none");
        };
    }
    HTTPRequestOperation::FailureCallback failure() {
        auto main = std::this_thread::get_id();
        return [this, main](HTTPRequestOperation&, const ErrorRecord& e) {
            ++failures;
            onMainThread = onMainThread && std::this_thread::get_id() == main;
            error = e;
        };
    }
};

// Waits (without running main-queue tasks) until `done` holds.
template <typename Predicate>
bool waitWithoutPumping(Predicate done, double seconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // The condition is checked before the deadline, so one that already holds returns true
        // even when seconds is zero; the deadline only ends a wait that keeps failing.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace plastinka::test
