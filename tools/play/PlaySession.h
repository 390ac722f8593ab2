#pragma once

#include <functional>
#include <memory>

#include "PlayOptions.h"
#include "platform/MainQueue.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/NowPlaying.h"

namespace plastinka::play {

// Plays the addresses one after another on the main queue, printing each
// event as a line; `finished` gets the exit status after the last one.
class PlaySession {
  public:
    PlaySession(MainQueue& main, PlayOptions options, std::function<void(int)> finished);
    ~PlaySession();
    void start();

  private:
    void startTrack(std::size_t index);
    void loaded(std::size_t index, std::shared_ptr<AudioPlayerItem> item,
                const std::string& failure);
    void trackEnded();
    void advance(std::size_t index);
    void remote(const RemoteControlEvent& event);
    void play();
    void pause();
    void publish();

    MainQueue& main_;
    PlayOptions options_;
    std::function<void(int)> finished_;
    MediaEngine engine_;
    std::unique_ptr<NowPlaying> nowPlaying_;
    std::size_t index_ = 0;
    unsigned generation_ = 0;  // tells a stale load from the current one
    std::shared_ptr<AudioPlayerItem> item_;
    std::unique_ptr<AudioPlayer> player_;
    std::shared_ptr<AudioAsset> pendingAsset_;
    bool anyFailed_ = false;
    bool done_ = false;
    double decidedAt_ = 0.0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace plastinka::play
