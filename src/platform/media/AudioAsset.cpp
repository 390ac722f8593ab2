/*
 * Loads an audio asset by building and pausing a playback pipeline on the media thread, while a
 * shared State moves from Unknown to Loading and then to one final status. The first
 * loadValuesAsynchronouslyForKeys call posts start and a timeout. start creates the pipeline,
 * listens to it and pauses it, and onEvent turns the preroll, an error or an early end of stream
 * into a call to finish. finish is the only way out of Loading: the first caller sets the status,
 * posts every waiting completion and drops the pipeline unless the load succeeded. takePipeline
 * later hands the prepared pipeline to the first player item and builds a fresh paused one for
 * each later item.
 */
#include "platform/media/AudioAsset.h"

#include <mutex>

#include "platform/Log.h"
#include "platform/media/EngineCore.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/PlaybackPipeline.h"

namespace plastinka::inline platform::inline media {

using media::PlaybackPipeline;

// Shared with the media thread's tasks, which hold it weakly (except the one
// that starts the load).
struct AudioAsset::State : std::enable_shared_from_this<AudioAsset::State> {
    // Set once by assetWithURL before the State is shared, so these two fields are read without
    // the mutex.
    std::shared_ptr<media::EngineCore> core;
    std::string address;

    // Guards every field below it, which the media thread's tasks and the callers' threads both
    // touch.
    mutable std::mutex mutex;
    KeyValueStatus status = KeyValueStatus::Unknown;
    ErrorRecord error;
    MediaTime duration;
    std::shared_ptr<PlaybackPipeline> pipeline;
    // Set when takePipeline has handed out the prepared pipeline; from then on the destructor does
    // not stop it and its errors are not logged here.
    bool pipelineTaken = false;
    // Filled while Loading and emptied only by finish, so each completion is posted once.
    std::vector<std::function<void()>> completions;

    void start();
    void onEvent(const PlaybackPipeline::Event& event);
    void finish(KeyValueStatus result, ErrorRecord failure = {});
    ErrorRecord makeError(long code, const std::string& description) const {
        ErrorRecord e{"MediaErrorDomain", code, description, {}};
        e.userInfo["address"] = address;
        return e;
    }
};

// Runs on the media thread, posted by the first load call, which holds a strong reference for it.
void AudioAsset::State::start() {
    ErrorRecord failure;
    auto created = PlaybackPipeline::create(core, address, &failure);
    if (!created) {
        // finish does nothing if a timeout or cancellation has already ended the load.
        finish(KeyValueStatus::Failed, failure);
        return;
    }
    {
        std::lock_guard lock(mutex);
        // A load that ended while the pipeline was being created does not keep it; it is released
        // when `created` goes out of scope.
        if (status != KeyValueStatus::Loading) return;  // cancelled meanwhile
        pipeline = created;
    }
    // Weak capture: State owns the pipeline, which stores this listener, so a strong capture would
    // keep State alive through its own pipeline.
    created->setListener([weak = weak_from_this()](const PlaybackPipeline::Event& event) {
        if (auto self = weak.lock()) self->onEvent(event);
    });
    // Done and Live mean the preroll is already complete, so a Prerolled event is made here. Async
    // waits for the pipeline's own event. Failure waits one second for an error event, and finish
    // ignores the fallback if that event came first.
    switch (created->pause()) {
        case PlaybackPipeline::Change::Failure:
            // The error message that follows has the reason; this is the fallback.
            core->thread.after(1.0, [weak = weak_from_this(), e = makeError(2, "cannot open")] {
                if (auto self = weak.lock()) self->finish(KeyValueStatus::Failed, e);
            });
            break;
        case PlaybackPipeline::Change::Done:
        case PlaybackPipeline::Change::Live:
            onEvent({PlaybackPipeline::EventKind::Prerolled, {}, 0});
            break;
        case PlaybackPipeline::Change::Async:
            break;
    }
}

void AudioAsset::State::onEvent(const PlaybackPipeline::Event& event) {
    std::shared_ptr<PlaybackPipeline> current;
    {
        std::lock_guard lock(mutex);
        if (status != KeyValueStatus::Loading) {
            if (event.kind == PlaybackPipeline::EventKind::Error && !pipelineTaken) {
                log::warning("Audio: prepared " + address + " broke: " + event.error.description);
            }
            return;
        }
        current = pipeline;
    }
    // Null while Loading only before start has stored the pipeline.
    if (!current) return;
    switch (event.kind) {
        case PlaybackPipeline::EventKind::Prerolled:
            if (current->audioStreamCount() < 1) {
                finish(KeyValueStatus::Failed, makeError(3, "no audio in " + address));
            } else {
                current->reportOutput();
                {
                    std::lock_guard lock(mutex);
                    // Nanosecond timescale, e.g. 183.5 s becomes 183500000000 units. The duration
                    // is set before finish, so a Loaded status always comes with its duration
                    // already in place.
                    if (auto seconds = current->duration()) {
                        duration = MediaTime::makeWithSeconds(*seconds, 1000000000);
                    }
                }
                finish(KeyValueStatus::Loaded);
            }
            break;
        case PlaybackPipeline::EventKind::Error:
            finish(KeyValueStatus::Failed, event.error);
            break;
        // An end of stream before any preroll means nothing could be played.
        case PlaybackPipeline::EventKind::EndOfStream:
            finish(KeyValueStatus::Failed, makeError(4, "no sound before the end of " + address));
            break;
        default:
            break;
    }
}

void AudioAsset::State::finish(KeyValueStatus result, ErrorRecord failure) {
    std::vector<std::function<void()>> callbacks;
    std::shared_ptr<PlaybackPipeline> dropped;
    {
        std::lock_guard lock(mutex);
        // The first final result wins, so a timeout after success or a cancel after failure
        // returns here.
        if (status != KeyValueStatus::Loading) return;
        status = result;
        error = std::move(failure);
        callbacks.swap(completions);
        // Only a Loaded asset keeps its pipeline for takePipeline; otherwise it is stopped below,
        // outside the lock.
        if (result != KeyValueStatus::Loaded) dropped = std::move(pipeline);
    }
    if (result == KeyValueStatus::Failed) {
        log::warning("Audio: cannot load " + address + ": " + error.description);
    }
    if (dropped) dropped->stop();
    // Posted, not called, so completions always run on the media thread and never inside finish's
    // caller.
    for (auto& callback : callbacks) core->thread.post(std::move(callback));
}

AudioAsset::AudioAsset(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::shared_ptr<AudioAsset> AudioAsset::assetWithURL(const MediaEngine& engine,
                                                     std::string address) {
    auto state = std::make_shared<State>();
    state->core = engine.core();
    state->address = std::move(address);
    return std::make_shared<AudioAsset>(std::move(state));
}

// If the asset goes before start has run, the status becomes Cancelled here, and start then sees a
// status other than Loading and keeps no pipeline.
AudioAsset::~AudioAsset() {
    // A load still running has nobody left to tell; stop it.
    std::shared_ptr<PlaybackPipeline> dropped;
    {
        std::lock_guard lock(state_->mutex);
        // A taken pipeline belongs to a player item and keeps running.
        if (!state_->pipelineTaken) dropped = std::move(state_->pipeline);
    }
    if (dropped) dropped->stop();
    state_->finish(KeyValueStatus::Cancelled);
}

const std::string& AudioAsset::url() const { return state_->address; }

void AudioAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys,
                                                 std::function<void()> completion) {
    (void)keys;  // every key this asset knows comes from the same preparation
    auto& core = *state_->core;
    {
        std::lock_guard lock(state_->mutex);
        // A finished asset is never loaded again: its completion is posted at once, whether it
        // loaded, failed or was cancelled.
        if (state_->status != KeyValueStatus::Unknown &&
            state_->status != KeyValueStatus::Loading) {
            core.thread.post(std::move(completion));
            return;
        }
        state_->completions.push_back(std::move(completion));
        // A load already running only gains another completion.
        if (state_->status == KeyValueStatus::Loading) return;
        state_->status = KeyValueStatus::Loading;
    }
    core.thread.post([state = state_] { state->start(); });
    // The timeout holds State weakly; if the load has already ended, finish returns without
    // change.
    core.thread.after(core.settings.loadTimeoutSeconds, [weak = std::weak_ptr<State>(state_)] {
        if (auto state = weak.lock()) {
            state->finish(KeyValueStatus::Failed, state->makeError(5, "loading timed out"));
        }
    });
}

KeyValueStatus AudioAsset::statusOfValueForKey(const std::string& key, ErrorRecord* error) const {
    // Both known keys share one status; any other key fails without touching the state.
    if (key != "playable" && key != "duration") {
        if (error) *error = state_->makeError(6, "unknown key \"" + key + "\"");
        return KeyValueStatus::Failed;
    }
    std::lock_guard lock(state_->mutex);
    // Only a Failed status fills `error`; Cancelled leaves it as it was.
    if (error && state_->status == KeyValueStatus::Failed) *error = state_->error;
    return state_->status;
}

MediaTime AudioAsset::duration() const {
    std::lock_guard lock(state_->mutex);
    return state_->duration;
}

void AudioAsset::cancelLoading() {
    // Posted to the media thread, so tasks queued before it run first; finish ignores it if the
    // load has already ended.
    state_->core->thread.post([state = state_] { state->finish(KeyValueStatus::Cancelled); });
}

std::shared_ptr<PlaybackPipeline> AudioAsset::takePipeline() {
    std::lock_guard lock(state_->mutex);
    if (state_->status != KeyValueStatus::Loaded) return nullptr;
    // The first call hands out the prepared pipeline; every later call builds a new one, all while
    // holding the mutex.
    if (!state_->pipelineTaken && state_->pipeline) {
        state_->pipelineTaken = true;
        return state_->pipeline;
    }
    // A second item for the same asset gets its own pipeline.
    ErrorRecord failure;
    auto fresh = PlaybackPipeline::create(state_->core, state_->address, &failure);
    if (!fresh) {
        log::warning("Audio: cannot prepare " + state_->address + ": " + failure.description);
        return nullptr;
    }
    // The result of pause is ignored; the new pipeline prerolls on its own.
    fresh->pause();
    return fresh;
}

}  // namespace plastinka::platform::media
