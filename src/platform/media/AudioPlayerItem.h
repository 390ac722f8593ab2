#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/ErrorRecord.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/MediaTime.h"

namespace plastinka::inline platform::inline media {

// One playable presentation of a loaded asset; a player plays one item.
class AudioPlayerItem {
  public:
    // Nothing (logged) unless the asset's "playable" key is loaded. Safe from
    // any thread.
    static std::shared_ptr<AudioPlayerItem> playerItemWithAsset(std::shared_ptr<AudioAsset> asset);

    const std::shared_ptr<AudioAsset>& asset() const { return asset_; }
    MediaTime duration() const;

    // The end-of-item notification: `handler` runs on the main thread when
    // the item has played to its end, and also when its stream broke off
    // during playback (error() then says why). Main thread only.
    int addDidPlayToEndTimeObserver(std::function<void()> handler);
    void removeDidPlayToEndTimeObserver(int token);

    // Why playback stopped short, if it did.
    std::optional<ErrorRecord> error() const;

    // Seconds from the asset's creation to the first buffer that reached the
    // sound output; nothing before that buffer has arrived.
    std::optional<double> startupLatency() const;
    // When that first buffer arrived, in steady-clock seconds (the clock of
    // QtMainQueue::now()).
    std::optional<double> firstBufferTime() const;

    // For the player.
    const std::shared_ptr<media::PlaybackPipeline>& pipeline() const { return pipeline_; }
    void didPlayToEnd(std::optional<ErrorRecord> failure);
    void updateDuration(MediaTime duration);
    // An item plays in one player only; false when another has it.
    bool claim() { return !claimed_.exchange(true); }

    AudioPlayerItem(std::shared_ptr<AudioAsset> asset,
                    std::shared_ptr<media::PlaybackPipeline> pipeline);

  private:
    std::shared_ptr<AudioAsset> asset_;
    std::shared_ptr<media::PlaybackPipeline> pipeline_;
    mutable std::mutex mutex_;
    MediaTime duration_;
    std::optional<ErrorRecord> error_;
    std::map<int, std::function<void()>> endObservers_;
    int nextToken_ = 1;
    std::atomic<bool> claimed_{false};
};

}  // namespace plastinka::platform::media
