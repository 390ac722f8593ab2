#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ErrorRecord.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"

namespace plastinka::inline platform::inline media {

// Told about interruptions of the session's sound (another player took over,
// then gave it back).
class AudioSessionDelegate {
  public:
    virtual ~AudioSessionDelegate() = default;
    virtual void beginInterruption() {}
    // By default an end with flags is an end.
    virtual void endInterruptionWithFlags(unsigned flags) {
        (void)flags;
        endInterruption();
    }
    virtual void endInterruption() {}
    virtual void inputIsAvailableChanged(bool available) { (void)available; }
};

// The application's audio session. Linux has no session to configure: the
// category and the activation are remembered and succeed; what remains
// real is the delivery of interruptions, which the desktop side (or a test)
// reports through deliverInterruption() and which reach the registered
// listener and the delegate on the main thread.
class AudioSession {
  public:
    // Status codes of the session calls; 0 is success.
    using Status = std::int32_t;
    static constexpr Status kNoError = 0;
    static constexpr Status kNotInitialized = 0x21696e69;      // '!ini'
    static constexpr Status kAlreadyInitialized = 0x696e6974;  // 'init'

    static constexpr std::uint32_t kCategoryProperty = 0x61636174;       // 'acat'
    static constexpr std::uint32_t kCategoryMediaPlayback = 0x6d656469;  // 'medi'
    static constexpr unsigned kSetActiveFlagNotifyOthersOnDeactivation = 1;

    enum InterruptionState : std::uint32_t { EndInterruption = 0, BeginInterruption = 1 };
    using InterruptionListener = std::function<void(std::uint32_t state)>;

    explicit AudioSession(MainQueue& mainQueue);

    // The listener is called on the main thread with each interruption state.
    Status initialize(InterruptionListener listener);
    Status setProperty(std::uint32_t property, std::uint32_t value);
    Status setActive(bool active);
    // The other form of activation; `flags` may hold
    // kSetActiveFlagNotifyOthersOnDeactivation.
    bool setActive(bool active, unsigned flags, ErrorRecord* error = nullptr);
    void setDelegate(AudioSessionDelegate* delegate) { delegate_ = delegate; }

    bool isInitialized() const { return initialized_; }
    bool isActive() const { return active_; }
    std::uint32_t category() const { return category_; }

    // Reports an interruption; safe from any thread.
    void deliverInterruption(InterruptionState state);

  private:
    MainQueue& main_;
    bool initialized_ = false;
    bool active_ = false;
    std::uint32_t category_ = 0;
    std::shared_ptr<InterruptionListener> listener_;
    AudioSessionDelegate* delegate_ = nullptr;
    Lifetime lifetime_;
};

}  // namespace plastinka::platform::media
