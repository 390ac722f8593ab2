#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/MainQueue.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/MediaThread.h"
#include "platform/media/WavRecorder.h"

namespace plastinka::media {

// The engine's shared state, kept alive by every pipeline made from it.
struct EngineCore {
    EngineCore(MainQueue& mainQueue, AudioSettings settings);
    ~EngineCore();

    MainQueue& main;
    const AudioSettings settings;
    bool usable = false;
    std::string initError;
    // The CA bundle handed to HTTPS sources: the system's authorities plus
    // the configured one, in a private temporary file.
    std::string caBundle;
    std::unique_ptr<WavRecorder> recorder;
    std::atomic<bool> outputReported{false};
    MediaThread thread;
    // Loads GStreamer's plugins for playback in the background at start-up,
    // so that the first track starts as fast as the later ones.
    std::thread warmUp;
};

}  // namespace plastinka::media
