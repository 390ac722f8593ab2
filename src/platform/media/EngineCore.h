#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/MainQueue.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/MediaThread.h"
#include "platform/media/WavRecorder.h"

namespace plastinka::inline platform::inline media {

// The engine's shared state, kept alive by every pipeline made from it.
struct EngineCore {
    EngineCore(MainQueue& mainQueue, AudioSettings settings);
    ~EngineCore();

    // Starts GStreamer and loads its playback plugins on a thread of their
    // own, once; returns at once. Nothing of GStreamer is loaded before: a
    // player that plays nothing never maps it.
    void start();
    // Starts GStreamer if it is not yet (waiting for a start under way) and
    // says whether it can play. Any thread.
    bool ready();

    MainQueue& main;
    const AudioSettings settings;
    // Set once ready() (or the start thread's own initialisation) returned.
    bool usable = false;
    std::string initError;
    // The CA bundle handed to HTTPS sources: the system's authorities plus
    // the configured one, in a private temporary file.
    std::string caBundle;
    std::unique_ptr<WavRecorder> recorder;
    std::atomic<bool> outputReported{false};
    // The volume every pipeline starts with (MediaEngine::setVolume).
    std::atomic<double> volume{1.0};
    MediaThread thread;
    // Loads GStreamer's plugins for playback in the background once the
    // first track is chosen (during the wait before it loads), so that it
    // starts as fast as the later ones.
    std::thread warmUp;
    std::once_flag startOnce;
    std::once_flag initOnce;
};

}  // namespace plastinka::platform::media
