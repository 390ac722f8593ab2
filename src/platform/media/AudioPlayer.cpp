/*
 * Plays one item's pipeline from the main thread through a shared State that the pipeline
 * listener, the timers and the posted tasks reach only weakly. play, pause and seekToTime change
 * the rate, the atEnd flag and the pipeline, and announce posts a single report to every observer.
 * Each periodic observer has a timer that acts only while ticking() holds. onEvent turns the
 * pipeline's events into actions: a preroll confirms a pending seek, an end of stream or an error
 * goes to reachEnd, which applies the ActionAtItemEnd and posts the item's end notice, and
 * buffering pauses and resumes playback. shutdown sets gone, after which every task still queued
 * does nothing.
 */
#include "platform/media/AudioPlayer.h"

#include <cmath>
#include <map>
#include <sstream>

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/media/EngineCore.h"
#include "platform/media/PlaybackPipeline.h"

namespace plastinka::inline platform::inline media {

using media::PlaybackPipeline;

namespace {
// Timescale of the times made here, e.g. 2.5 s becomes 2500000000 units.
constexpr std::int32_t kNanoseconds = 1000000000;
// A seek that GStreamer never confirms is given up after this long.
constexpr double kSeekTimeoutSeconds = 10.0;
}  // namespace

// Main-thread state of a player, reached weakly by the tasks that bring
// GStreamer's messages over.
struct AudioPlayer::State : std::enable_shared_from_this<AudioPlayer::State> {
    struct Observer {
        double interval;
        std::function<void(MediaTime)> block;
        TimerHandle timer;
    };

    MainQueue* main = nullptr;
    std::shared_ptr<AudioPlayerItem> item;
    std::shared_ptr<PlaybackPipeline> pipeline;
    float rate = 0.0f;
    bool atEnd = false;
    bool buffering = false;
    bool gone = false;
    ActionAtItemEnd action = ActionAtItemEnd::Pause;
    // Mutable so the const now() can cache it. It keeps the last known position while the pipeline
    // is stopped or reports none, and a seek sets it to the target before the pipeline confirms.
    mutable std::optional<double> lastPosition;

    std::function<void(bool)> seekCompletion;
    // Each seek gets a new number, so a timer left over from an earlier seek finds a different
    // value and does nothing.
    unsigned seekSequence = 0;
    TimerHandle seekTimer;

    std::map<int, Observer> observers;
    // Starts at 1 and only grows, so no token is 0.
    int nextObserver = 1;

    MediaTime now() const {
        if (pipeline && !pipeline->isStopped()) {
            if (auto position = pipeline->position()) lastPosition = position;
        }
        if (!lastPosition) return MediaTime::invalid();
        return MediaTime::makeWithSeconds(*lastPosition, kNanoseconds);
    }

    bool ticking() const { return rate != 0.0f && !atEnd && !gone; }

    void startTimers() {
        for (auto& [token, observer] : observers) startTimer(token, observer);
    }
    void startTimer(int token, Observer& observer) {
        observer.timer.cancel();
        // The timer captures the token, not the observer, and looks it up on each tick, so
        // removing the observer between ticks is harmless; ticks while paused, at the end or gone
        // are skipped.
        observer.timer = main->every(observer.interval, [weak = weak_from_this(), token] {
            auto self = weak.lock();
            if (!self || !self->ticking()) return;
            auto it = self->observers.find(token);
            if (it != self->observers.end()) it->second.block(self->now());
        });
    }
    // Timers are cancelled but the observers stay, so play or a seek can restart them.
    void stopTimers() {
        for (auto& entry : observers) entry.second.timer.cancel();
    }
    // Playback started, stopped or jumped: every observer hears of it once,
    // from the main queue (never from inside the call that caused it).
    void announce() {
        if (gone) return;
        main->post([weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || self->gone) return;
            MediaTime time = self->now();
            // Tokens are copied first, so an observer that removes itself or others during the
            // loop leaves the iteration valid.
            std::vector<int> tokens;
            for (auto& entry : self->observers) tokens.push_back(entry.first);
            for (int token : tokens) {
                auto it = self->observers.find(token);
                if (it != self->observers.end()) it->second.block(time);
            }
        });
    }

    void finishSeek(bool finished) {
        seekTimer.cancel();
        // Moved out and cleared before the call, so a completion that starts a new seek installs
        // its own completion instead of having it wiped.
        auto completion = std::move(seekCompletion);
        seekCompletion = nullptr;
        if (completion) completion(finished);
    }

    void onEvent(const PlaybackPipeline::Event& event);
    void reachEnd(std::optional<ErrorRecord> failure);
    void shutdown();
};

void AudioPlayer::State::onEvent(const PlaybackPipeline::Event& event) {
    // Events posted before shutdown, or after the pipeline was stopped by an error or by Advance,
    // are dropped.
    if (gone || !pipeline || pipeline->isStopped()) return;
    switch (event.kind) {
        case PlaybackPipeline::EventKind::Prerolled:
            // A preroll confirms a pending seek; without one it is ignored.
            if (seekCompletion) {
                finishSeek(true);
                announce();
            }
            break;
        case PlaybackPipeline::EventKind::EndOfStream:
            if (seekCompletion) finishSeek(true);
            reachEnd(std::nullopt);
            break;
        case PlaybackPipeline::EventKind::Error:
            log::error("Audio: playback of " + pipeline->uri() +
                       " stopped: " + event.error.description);
            if (seekCompletion) finishSeek(false);
            // Stopping the pipeline makes later events drop at the check above and makes play
            // refuse.
            pipeline->stop();
            reachEnd(event.error);
            break;
        case PlaybackPipeline::EventKind::DurationChanged:
            if (auto seconds = pipeline->duration()) {
                item->updateDuration(MediaTime::makeWithSeconds(*seconds, kNanoseconds));
            }
            break;
        case PlaybackPipeline::EventKind::Buffering:
            // The rate stays 1 while the stream fills, so the player still counts as playing; e.g.
            // 40% pauses the pipeline and 100% resumes it, but only if still meant to play and not
            // at the end.
            if (event.percent < 100 && !buffering && rate != 0.0f && !atEnd) {
                buffering = true;
                log::debug("Audio: waiting for the stream to fill (" +
                           std::to_string(event.percent) + "%)");
                pipeline->pause();
            } else if (event.percent >= 100 && buffering) {
                buffering = false;
                if (rate != 0.0f && !atEnd) pipeline->play();
            }
            break;
    }
}

void AudioPlayer::State::reachEnd(std::optional<ErrorRecord> failure) {
    // A second end, such as an error after an end of stream, does nothing until a seek clears
    // atEnd.
    if (atEnd) return;
    atEnd = true;
    stopTimers();
    announce();
    // Taken before Advance clears the item, so the finished item is still told.
    auto finished = item;
    switch (action) {
        case ActionAtItemEnd::None:
            // The rate is kept, but ticking() is false at the end, so the timers stay quiet.
            break;
        case ActionAtItemEnd::Pause:
            rate = 0.0f;
            pipeline->pause();
            break;
        case ActionAtItemEnd::Advance:
            rate = 0.0f;
            pipeline->stop();
            item = nullptr;
            break;
    }
    // After the announcement above, and, like it, not from inside the
    // message handling.
    // A player released meanwhile no longer reports its item's end.
    if (finished) {
        main->post([weak = weak_from_this(), finished, failure = std::move(failure)] {
            auto self = weak.lock();
            if (self && !self->gone) finished->didPlayToEnd(failure);
        });
    }
}

void AudioPlayer::State::shutdown() {
    if (gone) return;
    stopTimers();
    if (pipeline) pipeline->stop();
    // Set after stopping the pipeline and the timers; from here on every queued task returns
    // early.
    gone = true;
    if (seekCompletion) {
        seekTimer.cancel();
        // A pending seek hears false from the main queue, like every other callback.
        main->post([completion = std::move(seekCompletion)] { completion(false); });
        seekCompletion = nullptr;
    }
    // Releases the observers' blocks along with whatever they capture.
    observers.clear();
}

AudioPlayer::AudioPlayer(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<AudioPlayer> AudioPlayer::playerWithPlayerItem(
    std::shared_ptr<AudioPlayerItem> item) {
    if (!item) return nullptr;
    // claim is atomic, so an item ends up in one player even when two players are made at once.
    if (!item->claim()) {
        log::warning("Audio: " + item->asset()->url() + " is already in a player");
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->main = &item->pipeline()->core()->main;
    state->item = item;
    state->pipeline = item->pipeline();
    MainQueue* main = state->main;
    // The listener only posts events to the main queue, and holds State weakly, so a destroyed
    // player drops them.
    state->pipeline->setListener(
        [main, weak = std::weak_ptr<State>(state)](const PlaybackPipeline::Event& event) {
            main->post([weak, event] {
                if (auto self = weak.lock()) self->onEvent(event);
            });
        });
    return std::make_unique<AudioPlayer>(std::move(state));
}

AudioPlayer::~AudioPlayer() { state_->shutdown(); }

void AudioPlayer::play() {
    auto& s = *state_;
    // Refused after Advance has let go of the item, or after an error has stopped the pipeline.
    if (s.gone || !s.item || s.pipeline->isStopped()) return;
    if (s.rate != 0.0f) return;
    s.rate = 1.0f;
    // At the end there is nothing left to play until a seek moves back.
    if (s.atEnd) return;
    // While the stream fills, the buffering handler starts the pipeline once it reaches 100%.
    if (!s.buffering && s.pipeline->play() == PlaybackPipeline::Change::Failure) {
        log::error("Audio: cannot start " + s.pipeline->uri());
    }
    s.startTimers();
    s.announce();
}

void AudioPlayer::pause() {
    auto& s = *state_;
    if (s.gone || s.rate == 0.0f) return;
    s.rate = 0.0f;
    if (!s.pipeline->isStopped()) s.pipeline->pause();
    s.stopTimers();
    s.announce();
}

float AudioPlayer::rate() const { return state_->rate; }

void AudioPlayer::setRate(float rate) {
    // A rate of 0 or below pauses; e.g. setRate(2) logs and plays at 1.
    if (rate <= 0.0f) {
        pause();
        return;
    }
    if (rate != 1.0f) log::debug("Audio: only normal speed is offered; playing at rate 1");
    play();
}

void AudioPlayer::setVolume(double volume) {
    if (std::isnan(volume) || !state_->pipeline) return;
    state_->pipeline->setVolume(volume);
}

// Reads 0 when there is no pipeline.
double AudioPlayer::volume() const { return state_->pipeline ? state_->pipeline->volume() : 0.0; }

MediaTime AudioPlayer::currentTime() const { return state_->now(); }

std::shared_ptr<AudioPlayerItem> AudioPlayer::currentItem() const { return state_->item; }

void AudioPlayer::seekToTime(MediaTime time, std::function<void(bool finished)> completion) {
    auto& s = *state_;
    auto refuse = [&](const std::string& why) {
        log::warning("Audio: seek refused: " + why);
        // Refusals, like confirmations, reach the completion from the main queue and never from
        // inside seekToTime.
        if (completion) s.main->post([completion] { completion(false); });
    };
    if (s.gone || !s.item || s.pipeline->isStopped()) return refuse("nothing to seek in");
    if (!time.isValid()) return refuse("invalid time");
    // An earlier pending seek hears false before this one starts.
    if (s.seekCompletion) s.finishSeek(false);  // replaced by this one
    if (!s.pipeline->seek(time.seconds())) {
        std::ostringstream text;
        text << "the stream cannot move to " << time.seconds() << " s";
        return refuse(text.str());
    }
    s.lastPosition = time.seconds();
    // A no-op stands in for a missing completion, so a non-null seekCompletion always marks a seek
    // in progress for onEvent and the timeout.
    s.seekCompletion = completion ? std::move(completion) : [](bool) {};
    unsigned sequence = ++s.seekSequence;
    // If no preroll or end confirms the seek within 10 s, it completes with false.
    s.seekTimer = s.main->after(kSeekTimeoutSeconds, [weak = s.weak_from_this(), sequence] {
        auto self = weak.lock();
        if (!self || self->seekSequence != sequence || !self->seekCompletion) return;
        log::warning("Audio: a seek was not confirmed in time");
        self->finishSeek(false);
    });
    // Seeking back from the end plays again only if the rate is still 1, e.g. with None, or after
    // play was called at the end.
    if (s.atEnd) {
        // Moving back from the end: play on when the rate says so (the
        // pipeline was paused at the end with ActionAtItemEnd::Pause).
        s.atEnd = false;
        if (s.rate != 0.0f) {
            if (!s.buffering) s.pipeline->play();
            s.startTimers();
        }
    }
}

int AudioPlayer::addPeriodicTimeObserverForInterval(MediaTime interval,
                                                    std::function<void(MediaTime)> block) {
    auto& s = *state_;
    // An invalid or non-positive interval falls back to 0.5 s.
    double seconds = interval.isValid() && interval.seconds() > 0 ? interval.seconds() : 0.5;
    int token = s.nextObserver++;
    auto& observer = s.observers[token];
    observer.interval = seconds;
    observer.block = std::move(block);
    // Otherwise the timer waits for play or a seek to start it through startTimers.
    if (s.ticking()) s.startTimer(token, observer);
    return token;
}

void AudioPlayer::removeTimeObserver(int token) {
    auto& s = *state_;
    auto it = s.observers.find(token);
    if (it == s.observers.end()) return;
    it->second.timer.cancel();
    s.observers.erase(it);
}

void AudioPlayer::setActionAtItemEnd(ActionAtItemEnd action) { state_->action = action; }
ActionAtItemEnd AudioPlayer::actionAtItemEnd() const { return state_->action; }

}  // namespace plastinka::platform::media
