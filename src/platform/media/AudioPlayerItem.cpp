/*
 * Pairs a loaded asset with the pipeline it handed out and keeps the item's duration, error and
 * end observers under one mutex. The player updates the duration and calls didPlayToEnd from the
 * main thread, and the latency figures come from the pipeline's timestamps.
 */
#include "platform/media/AudioPlayerItem.h"

#include "platform/Log.h"
#include "platform/media/PlaybackPipeline.h"

namespace plastinka::inline platform::inline media {

std::shared_ptr<AudioPlayerItem> AudioPlayerItem::playerItemWithAsset(
    std::shared_ptr<AudioAsset> asset) {
    if (!asset) return nullptr;
    // Null unless the asset is Loaded; a second item gets a new pipeline instead of the prepared
    // one.
    auto pipeline = asset->takePipeline();
    if (!pipeline) {
        log::warning("Audio: no player item for " + asset->url() + ": the asset is not playable");
        return nullptr;
    }
    return std::make_shared<AudioPlayerItem>(std::move(asset), std::move(pipeline));
}

AudioPlayerItem::AudioPlayerItem(std::shared_ptr<AudioAsset> asset,
                                 std::shared_ptr<media::PlaybackPipeline> pipeline)
    : asset_(std::move(asset)), pipeline_(std::move(pipeline)), duration_(asset_->duration()) {}

MediaTime AudioPlayerItem::duration() const {
    std::lock_guard lock(mutex_);
    return duration_;
}

void AudioPlayerItem::updateDuration(MediaTime duration) {
    std::lock_guard lock(mutex_);
    duration_ = duration;
}

int AudioPlayerItem::addDidPlayToEndTimeObserver(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    int token = nextToken_++;
    endObservers_.emplace(token, std::move(handler));
    return token;
}

void AudioPlayerItem::removeDidPlayToEndTimeObserver(int token) {
    std::lock_guard lock(mutex_);
    endObservers_.erase(token);
}

std::optional<ErrorRecord> AudioPlayerItem::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::optional<double> AudioPlayerItem::startupLatency() const {
    auto at = pipeline_->firstBufferAt();
    if (!at) return std::nullopt;
    // E.g. a pipeline created at 12.05 s whose first buffer came at 12.30 s gives 0.25 s.
    return *at - pipeline_->createdAt();
}

std::optional<double> AudioPlayerItem::firstBufferTime() const {
    return pipeline_->firstBufferAt();
}

void AudioPlayerItem::didPlayToEnd(std::optional<ErrorRecord> failure) {
    std::vector<int> tokens;
    {
        std::lock_guard lock(mutex_);
        // A clean end keeps any earlier error.
        if (failure) error_ = std::move(failure);
        for (auto& entry : endObservers_) tokens.push_back(entry.first);
    }
    // An observer may remove itself or others while being called.
    for (int token : tokens) {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            auto it = endObservers_.find(token);
            if (it == endObservers_.end()) continue;
            handler = it->second;
        }
        handler();
    }
}

}  // namespace plastinka::platform::media
