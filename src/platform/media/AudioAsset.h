#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ErrorRecord.h"
#include "platform/media/MediaTime.h"

namespace plastinka::inline platform::inline media {

class MediaEngine;
struct EngineCore;
class PlaybackPipeline;

// The state of a loaded key, numbered as the logic expects (2 is loaded).
enum class KeyValueStatus { Unknown = 0, Loading = 1, Loaded = 2, Failed = 3, Cancelled = 4 };

// A recording at an address: a local file (path or file:// address) or an
// http/https stream. Loading the key "playable" opens the address and
// prepares the sound without playing it; the player made from the asset then
// starts at once.
class AudioAsset : public std::enable_shared_from_this<AudioAsset> {
  public:
    static std::shared_ptr<AudioAsset> assetWithURL(const MediaEngine& engine, std::string address);
    ~AudioAsset();

    const std::string& url() const;

    // Loads the given keys ("playable", and "duration", which comes with it).
    // The completion is called exactly once per call, on the media thread
    // (never on the caller's), when the load has succeeded, failed, timed out
    // or was cancelled. Safe from any thread.
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys,
                                         std::function<void()> completion);

    // The state of a key; a failed key sets `error` (if given) to the reason.
    KeyValueStatus statusOfValueForKey(const std::string& key, ErrorRecord* error = nullptr) const;

    // The recording's length; invalid until loaded, and when the stream does
    // not tell it.
    MediaTime duration() const;

    // Stops a load in progress; its completion sees Cancelled.
    void cancelLoading();

    // For the player item: the prepared pipeline (a fresh one when it has
    // already been taken), or nothing unless the asset is loaded.
    std::shared_ptr<media::PlaybackPipeline> takePipeline();

    struct State;
    explicit AudioAsset(std::shared_ptr<State> state);

  private:
    std::shared_ptr<State> state_;
};

}  // namespace plastinka::platform::media
