#pragma once

#include <memory>

#include "platform/MainQueue.h"
#include "platform/media/AudioSettings.h"

namespace plastinka::inline platform::inline media {

struct EngineCore;

// What every asset and player of the process shares: the sound output
// setting, the CA file for HTTPS streams, the media thread and the main
// queue on which players report. Make one at start-up and hand it to the
// code that makes assets. The main queue must outlive the engine and every
// asset and player made from it; the engine itself may go before them.
class MediaEngine {
  public:
    MediaEngine(MainQueue& mainQueue, AudioSettings settings);
    ~MediaEngine();

    const AudioSettings& settings() const;
    MainQueue& mainQueue() const;

    // False when GStreamer could not start (the reason is logged); every
    // asset then fails to load.
    bool isUsable() const;
    // Starts GStreamer in the background, if it is not yet: call it when a
    // track is about to play (it is not started with the program, so a user
    // who plays nothing never loads it). Returns at once.
    void prepare();

    // The volume, linear from 0 to 1 (clamped), that every pipeline made
    // from now on starts with; a player already made keeps its own until
    // AudioPlayer::setVolume. Any thread.
    void setVolume(double volume);
    double volume() const;

    const std::shared_ptr<media::EngineCore>& core() const { return core_; }

    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

  private:
    std::shared_ptr<media::EngineCore> core_;
};

}  // namespace plastinka::platform::media
