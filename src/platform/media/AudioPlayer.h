#pragma once

#include <functional>
#include <memory>

#include "platform/media/AudioPlayerItem.h"
#include "platform/media/MediaTime.h"

namespace plastinka::inline platform::inline media {

// What the player does when its item has played to the end.
enum class ActionAtItemEnd {
    Advance = 0,  // lets go of the item (there is no next one): rate 0, no current item
    Pause = 1,    // pauses on the finished item
    None = 2,     // stays on the finished item with its rate unchanged
};

// Plays one item. Everything here runs on the main thread, and every
// callback (periodic observers, seek completions, the item's end
// notification) is delivered there through the engine's main queue.
// Destroying the player stops its sound at once.
class AudioPlayer {
  public:
    // Nothing for a null item or one already in another player.
    static std::unique_ptr<AudioPlayer> playerWithPlayerItem(std::shared_ptr<AudioPlayerItem> item);
    ~AudioPlayer();

    void play();
    void pause();
    // 1 while playing, 0 while paused. Setting 0 pauses; any other positive
    // rate plays at normal speed (other speeds are not offered).
    float rate() const;
    void setRate(float rate);

    // The item's volume, linear from 0 to 1 (clamped), applied at once; it
    // starts at the engine's (MediaEngine::setVolume).
    void setVolume(double volume);
    double volume() const;

    MediaTime currentTime() const;
    // The item; null after it was let go at its end (ActionAtItemEnd::Advance).
    std::shared_ptr<AudioPlayerItem> currentItem() const;

    // Moves the position. The completion (if any) runs once on the main
    // thread: true when the seek finished, false when another seek replaced
    // it, it could not be done, or the player went away first.
    void seekToTime(MediaTime time, std::function<void(bool finished)> completion = {});

    // Calls `block` with the current time every `interval` of playback, and
    // also whenever playback starts, stops or jumps. Returns a token for
    // removeTimeObserver(); tokens are never 0, so 0 can stand for none.
    int addPeriodicTimeObserverForInterval(MediaTime interval,
                                           std::function<void(MediaTime)> block);
    void removeTimeObserver(int token);

    void setActionAtItemEnd(ActionAtItemEnd action);
    ActionAtItemEnd actionAtItemEnd() const;

    struct State;
    explicit AudioPlayer(std::shared_ptr<State> state);

    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace plastinka::platform::media
