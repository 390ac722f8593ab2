/*
 * Stands in for an audio session by remembering initialization, the category and the activation.
 * Interruptions are the one working part: they are posted to the main queue, then passed to the
 * listener and after it to the delegate.
 */
#include "platform/media/AudioSession.h"

#include <memory>

#include "platform/Log.h"

namespace plastinka::inline platform::inline media {

AudioSession::AudioSession(MainQueue& mainQueue) : main_(mainQueue) {}

AudioSession::Status AudioSession::initialize(InterruptionListener listener) {
    // A second call keeps the first listener.
    if (initialized_) return kAlreadyInitialized;
    initialized_ = true;
    listener_ = std::make_shared<InterruptionListener>(std::move(listener));
    return kNoError;
}

AudioSession::Status AudioSession::setProperty(std::uint32_t property, std::uint32_t value) {
    if (!initialized_) return kNotInitialized;
    // Only the category is stored; other properties are accepted and ignored, still with kNoError.
    if (property == kCategoryProperty) category_ = value;
    // Nothing to configure on Linux: the sound server mixes every client.
    return kNoError;
}

AudioSession::Status AudioSession::setActive(bool active) {
    // This form needs initialize first; the form below does not check it and always returns true.
    if (!initialized_) return kNotInitialized;
    active_ = active;
    return kNoError;
}

bool AudioSession::setActive(bool active, unsigned flags, ErrorRecord* error) {
    (void)flags;  // other players are not told of our deactivation on Linux
    (void)error;
    active_ = active;
    return true;
}

void AudioSession::deliverInterruption(InterruptionState state) {
    // Posted, so the listener and delegate run on the main thread whatever thread reported the
    // interruption.
    main_.post(lifetime_.guard([this, state] {
        log::debug(state == BeginInterruption ? "Audio session: interruption begins"
                                              : "Audio session: interruption ends");
        // An empty listener is skipped.
        if (listener_ && *listener_) (*listener_)(state);
        if (!delegate_) return;
        if (state == BeginInterruption) {
            delegate_->beginInterruption();
        } else {
            // Passes flags 0, so a delegate that keeps the default handling gets endInterruption.
            delegate_->endInterruptionWithFlags(0);
        }
    }));
}

}  // namespace plastinka::platform::media
