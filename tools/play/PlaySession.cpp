/*
 * Plays a list of addresses one after another, printing a line per event and reporting the exit
 * status through the finished callback. start optionally sets up desktop remote control, then
 * startTrack begins an asynchronous load. Its completion is handed back to the main queue, where
 * loaded builds the player, starts playback and applies any seek. A track's end, a load failure or
 * a next-track command moves on through advance, which finishes the session past the last address.
 * generation_ and alive_ let late callbacks from an earlier track or a destroyed session be
 * dropped.
 */
#include "PlaySession.h"

#include <cstdio>

#include "platform/media/AudioAsset.h"

namespace plastinka::play {
namespace {

// Both helpers flush stdout at once so each event line reaches a reader on a pipe without waiting
// for the buffer.
void say(const char* format, double value) {
    std::printf(format, value);
    std::fflush(stdout);
}
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string titleOf(const std::string& address) {
    auto slash = address.find_last_of('/');
    std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
    return name.empty() ? address : name;
}

}  // namespace

PlaySession::PlaySession(MainQueue& main, PlayOptions options, std::function<void(int)> finished)
    : main_(main),
      options_(std::move(options)),
      finished_(std::move(finished)),
      engine_(main, options_.audio) {}

PlaySession::~PlaySession() = default;

void PlaySession::start() {
    if (options_.mpris) {
        nowPlaying_ = std::make_unique<NowPlaying>(main_);
        nowPlaying_->setRemoteControlHandler(
            [this](const RemoteControlEvent& event) { remote(event); });
        // Quitting from the desktop drops the player and marks the session done, so pending loads
        // and end callbacks are then ignored.
        nowPlaying_->setQuitHandler([this] {
            player_.reset();
            done_ = true;
            finished_(anyFailed_ ? 1 : 0);
        });
    }
    startTrack(0);
}

void PlaySession::startTrack(std::size_t index) {
    index_ = index;
    // Bumping the generation turns any load, seek or end callback still pending from an earlier
    // track into a no-op.
    unsigned generation = ++generation_;
    player_.reset();  // silent at once
    item_.reset();
    decidedAt_ = main_.now();
    auto asset = AudioAsset::assetWithURL(engine_, options_.addresses[index]);
    std::weak_ptr<AudioAsset> weak = asset;
    MainQueue* main = &main_;
    std::weak_ptr<bool> alive = alive_;
    asset->loadValuesAsynchronouslyForKeys(
        {"playable"}, [main, alive, this, weak, index, generation] {
            // On the media thread: only read the outcome and hand it over.
            auto asset = weak.lock();
            ErrorRecord error;
            std::shared_ptr<AudioPlayerItem> item;
            if (asset && asset->statusOfValueForKey("playable", &error) == KeyValueStatus::Loaded) {
                item = AudioPlayerItem::playerItemWithAsset(asset);
            }
            // An empty failure string marks success; a load error without text still prints as not
            // playable.
            std::string failure =
                item ? "" : (error.description.empty() ? "not playable" : error.description);
            // The captured weak alive_ expires when the session is destroyed, so a completion
            // arriving after that does nothing; a newer startTrack or a finished session also
            // discards it.
            main->post([alive, this, index, generation, item, failure] {
                if (alive.expired()) return;  // the session is gone
                if (generation == generation_ && !done_) loaded(index, item, failure);
            });
        });
    // The asset lives on in the completion's item; the load itself holds it
    // until then.
    pendingAsset_ = asset;
}

void PlaySession::loaded(std::size_t index, std::shared_ptr<AudioPlayerItem> item,
                         const std::string& failure) {
    pendingAsset_.reset();
    if (!item) {
        say("failed " + failure);
        anyFailed_ = true;
        advance(index + 1);
        return;
    }
    item_ = item;
    say("loaded %.3f\n", item->duration().seconds());
    if (options_.latency) {
        // decidedAt_ was taken in startTrack before the load began, so the printed delay spans the
        // whole load.
        if (auto at = item->firstBufferTime()) say("first-buffer %.4f\n", *at - decidedAt_);
    }
    player_ = AudioPlayer::playerWithPlayerItem(item);
    player_->setActionAtItemEnd(ActionAtItemEnd::None);
    player_->addPeriodicTimeObserverForInterval(MediaTime::makeWithSeconds(0.5, 1000000000),
                                                [this](MediaTime time) {
                                                    say("tick %.3f\n", time.seconds());
                                                    if (nowPlaying_) {
                                                        nowPlaying_->setPosition(time.seconds());
                                                    }
                                                });
    item->addDidPlayToEndTimeObserver([this] { trackEnded(); });
    publish();
    play();
    if (options_.seek) {
        unsigned generation = generation_;
        // The seek completion checks generation and player so a seek finishing after the track
        // changed or the session ended prints nothing.
        player_->seekToTime(MediaTime::makeWithSeconds(*options_.seek, 1000),
                            [this, generation](bool finished) {
                                if (generation != generation_ || !player_) return;
                                double position = player_->currentTime().seconds();
                                if (finished) {
                                    say("seeked %.3f\n", position);
                                } else {
                                    say("seek failed at %.3f\n", position);
                                }
                                if (nowPlaying_) nowPlaying_->notifySeeked(position);
                            });
    }
}

void PlaySession::trackEnded() {
    say("end");
    // Leave the finished item's callbacks before the player goes away.
    main_.post([this, generation = generation_] {
        if (generation == generation_ && !done_) advance(index_ + 1);
    });
}

void PlaySession::advance(std::size_t index) {
    // Past the last address the session ends, with status 1 if any address failed to load and 0
    // otherwise.
    if (index >= options_.addresses.size()) {
        player_.reset();
        item_.reset();
        done_ = true;
        if (nowPlaying_) nowPlaying_->setPlaybackStatus(PlaybackStatus::Stopped);
        finished_(anyFailed_ ? 1 : 0);
        return;
    }
    startTrack(index);
}

void PlaySession::play() {
    if (!player_) return;
    say("playing");
    player_->play();
    if (nowPlaying_) nowPlaying_->setPlaybackStatus(PlaybackStatus::Playing);
}

void PlaySession::pause() {
    // An already paused player, with rate 0, prints nothing, so repeated pause or stop commands
    // stay silent.
    if (!player_ || player_->rate() == 0.0f) return;
    player_->pause();
    say("paused");
    if (nowPlaying_) nowPlaying_->setPlaybackStatus(PlaybackStatus::Paused);
}

void PlaySession::remote(const RemoteControlEvent& event) {
    std::printf("remote %d\n", event.subtype);
    std::fflush(stdout);
    if (done_) return;
    switch (event.subtype) {
        case RemoteControlPlay:
            if (player_ && player_->rate() == 0.0f) play();
            break;
        case RemoteControlPause:
        case RemoteControlStop:  // stop pauses; it does not rewind
            pause();
            break;
        case RemoteControlTogglePlayPause:
            if (player_ && player_->rate() != 0.0f) {
                pause();
            } else {
                play();
            }
            break;
        case RemoteControlNextTrack:
            advance(index_ + 1);
            break;
        case RemoteControlPreviousTrack:
            // At the first track, previous restarts that track from the beginning rather than
            // doing nothing.
            startTrack(index_ > 0 ? index_ - 1 : 0);
            break;
        default:
            break;
    }
}

void PlaySession::publish() {
    if (!nowPlaying_) return;
    NowPlayingInfo info;
    info.title = titleOf(options_.addresses[index_]);
    // The track id is the address's position in the list, such as "2" for the third one.
    info.trackId = std::to_string(index_);
    if (item_ && item_->duration().isValid()) info.duration = item_->duration().seconds();
    nowPlaying_->setNowPlayingInfo(info);
    nowPlaying_->setCanGoPrevious(index_ > 0);
}

}  // namespace plastinka::play
