#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "json/Value.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
#include "platform/media/MediaTime.h"
#include "platform/media/NowPlaying.h"
#include "player/PlaybackPlace.h"

namespace plastinka::inline access {
class ServiceApi;
}  // namespace plastinka::access
namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core
namespace plastinka::inline library {
class OfflineStore;
}  // namespace plastinka::library
namespace plastinka::inline net {
class NotificationCenter;
}  // namespace plastinka::net
namespace plastinka::inline platform {
class RandomSource;
}  // namespace plastinka::platform
namespace plastinka::inline platform::inline media {
class AudioPlayer;
class AudioPlayerItem;
class AudioAsset;
class AudioSession;
class AudioSessionDelegate;
class MediaEngine;
}  // namespace plastinka::platform::media
namespace plastinka::inline platform::ui {
class NetworkActivityIndicator;
}  // namespace plastinka::platform::ui
namespace plastinka::inline views {
class RnProgressHUD;
}  // namespace plastinka::views

namespace plastinka::inline player {

// What the playback logic asks of the screens around it: the list on screen
// (whose selected row is the current position) and the panel's controls.
class PlaybackHost {
  public:
    virtual ~PlaybackHost() = default;

    // The current list's selectedRow (none before the first choice).
    virtual std::optional<int> selectedRow() const = 0;
    // Makes `row` the current list's selectedRow and flashes it in the table
    // (scrolled to the middle when `scroll`).
    virtual void selectRow(int row, bool scroll) = 0;
    // Reloads the current list (the playing title changes colour).
    virtual void reloadCurrentList() = 0;

    virtual void setDownloadEnabled(bool enabled) = 0;
    // true: the play image ("top_button7.png"), false: the pause image.
    virtual void showPlayImage(bool play) = 0;
    // "top_button11.png" when on, "top_button5.png" when off.
    virtual void showShuffle(bool on) = 0;
    // The slider's maximum and value, and the two time labels.
    virtual void showPosition(double duration, double elapsed) = 0;
    virtual void setSliderEnabled(bool enabled) = 0;
    // A restored track's row: made the current list's selectedRow,
    // scrolled to the middle and left highlighted until a track starts.
    virtual void showRestoredRow(int row) { selectRow(row, true); }
    // Leaves the current list with no selected row.
    virtual void clearSelectedRow() {}
};

// The player: plays the track at the current position of the current track
// array, from its downloaded file or else from its stream, moves on in order
// or at random, seeks, and tells the desktop what plays. It has no widgets of
// its own, so tests drive it with the manual clock.
//
// States: no player; a start pending (the 0.9 s delay); loading (the old
// player already let go); playing or paused; finished (stays on the item
// until the automatic advance starts the next track after the delay).
class Playback {
  public:
    struct Deps {
        MainQueue* mainQueue = nullptr;  // required; the engine's queue
        MediaEngine* engine = nullptr;   // required
        RandomSource* random = nullptr;  // required for shuffle
        NowPlaying* nowPlaying = nullptr;
        AudioSession* audioSession = nullptr;
        AudioSessionDelegate* sessionDelegate = nullptr;
        ui::NetworkActivityIndicator* networkIndicator = nullptr;
        OfflineStore* offline = nullptr;  // without it the file rule is applied here
        ServiceApi* api = nullptr;        // adding a found track to the user's recordings
        RnProgressHUD* hud = nullptr;
        // Whether a stream's host can be reached now; by default the
        // reachability monitor's answer for the host name.
        std::function<bool(const std::string& host)> hostReachable;
    };

    static constexpr double kStartDelaySeconds = 0.9;
    static constexpr double kObserverSeconds = 0.5;

    Playback(Shared& shared, Deps deps, PlaybackHost& host);
    ~Playback();

    // Starts the track at the current position after the delay; a later
    // call within the delay replaces the pending start.
    void busyPlay();
    void playButtonPress();
    void forwardButtonPress();
    void backwardButtonPress();
    void modeButtonPress();
    // Shuffle on or off, from the mode button or the desktop: the button's
    // image and the desktop follow.
    void setShuffle(bool on);
    // The volume of every track, linear from 0 to 1 (clamped), from the
    // desktop or the settings; applied at once to the track that plays.
    void setVolume(double volume);
    double volume() const { return volume_; }
    // Called with each changed volume (to keep it for the next run).
    void setVolumeObserver(std::function<void(double volume)> observer) {
        volumeObserver_ = std::move(observer);
    }
    // Tells the desktop what it may ask for now: next and previous while
    // the list has tracks, play while there is a track or a list, pause and
    // seek while there is a track.
    void publishAbilities();
    // Downloads the current track or, while searching (mode 4), adds it to
    // the user's recordings at the service.
    void downloadButtonPress();
    void updateSelectedCell(int row, bool scroll);

    // Whether the record at `row` of the current track array is downloaded.
    bool existLocal(int row) const;

    // The slider: held, let go, taken away, and the value it reports once
    // let go (seeks to the whole seconds).
    void sliderTouchesBegan();
    void sliderTouchesEnded();
    void sliderTouchesCancelled();
    void sliderValueChanged(double value);
    // A seek from the desktop (MPRIS), in seconds.
    void seekTo(double seconds);

    // Refreshes the slider, the play image and the labels from the player.
    void updateControls();

    void setSessionDelegate(AudioSessionDelegate* delegate) { deps_.sessionDelegate = delegate; }

    // The source the current track would play from now: a file:// address
    // of its downloaded file, else its stream when the stream's host can be
    // reached, else none.
    std::optional<std::string> getURLforUrl() const;

    // "%02d:%02d" of whole minutes and the seconds left (minutes unbounded).
    static std::string timeText(double seconds);
    // The desktop's title and artist of a record's "title": text before the
    // first " - " is the artist when both sides are non-empty.
    static NowPlayingInfo nowPlayingInfoForTitle(const std::string& title);

    // ---- the place kept across runs ----
    // Where playback is now: the track playing (or chosen, or restored and
    // not yet played), its position, the list it was chosen in, shuffle.
    PlaybackPlace place() const;
    // Called after each change worth keeping: a track starts, playback
    // pauses, a seek ends, shuffle turns. Not called on the clock.
    void setPlaceObserver(std::function<void()> observer) { placeChanged_ = std::move(observer); }
    // Takes up a place kept by an earlier run, before any track is chosen:
    // shuffle at once; the track waits for a list that holds it.
    void restorePlace(const PlaybackPlace& place);
    // A list was loaded into the current track array. While a restored
    // place waits for Play, its track's row is selected and scrolled to,
    // the position shows on the slider and the desktop reads the track as
    // paused; a list without it leaves nothing selected.
    void listLoaded();
    // Whether a restored track waits for Play (which starts it at the kept
    // position).
    bool hasRestoredTrack() const { return restoredRow_.has_value(); }

    AudioPlayer* player() const { return player_.get(); }
    bool isStartPending() const { return !busyTimer_.isCancelled(); }
    bool isLoading() const { return loading_ != nullptr; }
    double durationInSeconds() const;
    double currentTimeInSeconds() const;
    std::optional<int> sliding() const { return sliding_; }

    // Called after each player is made and starts (tests and measurements).
    void setStartedObserver(std::function<void(AudioPlayer&)> observer) {
        started_ = std::move(observer);
    }
    // Called with the record of each track that starts playing, and with
    // none when a start ends with no player (nothing to play from, or a load
    // that failed): what the window's title shows.
    void setTrackObserver(std::function<void(const json::Value* record)> observer) {
        trackChanged_ = std::move(observer);
    }

    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

  private:
    // Shuffle shown on the button and told to the desktop, without counting
    // as a change of the kept place.
    void showShuffle(bool on);
    void fbMethod();
    void playIndex();
    void playOnMainThread(std::shared_ptr<AudioPlayerItem> item);
    void changeNowPlayingInfoCenter(const AudioPlayerItem& item);
    void handleDurationDidChange();
    void addTimeObserver();
    void removeTimeObserver();
    void releasePlayer();
    void playerItemDidReachEnd();
    void publishStatus();
    int trackCount() const;
    const json::Value* recordAt(int row) const;
    std::optional<std::string> downloadedPath(const std::string& aid) const;
    void hideIndicator();
    void placeChanged();
    // The observer's and the pause button's call: a pause is a change of place.
    void noticePause();
    // Play with a restored track waiting: it starts at the kept position.
    bool playRestored();

    Shared& shared_;
    Deps deps_;
    PlaybackHost& host_;
    std::unique_ptr<NotificationCenter> reachabilityCenter_;

    std::unique_ptr<AudioPlayer> player_;
    std::shared_ptr<AudioPlayerItem> item_;
    int timeObserver_ = 0;
    int endObserver_ = 0;
    TimerHandle busyTimer_;
    std::shared_ptr<AudioAsset> loading_;
    std::uint64_t loadGeneration_ = 0;
    std::optional<json::Value> startingRecord_;  // the record chosen by busyPlay
    std::optional<json::Value> playingRecord_;   // the record loading or playing
    MediaTime movieDuration_;
    std::optional<int> sliding_;
    std::function<void(AudioPlayer&)> started_;
    std::function<void(const json::Value*)> trackChanged_;
    std::function<void(double)> volumeObserver_;
    double volume_ = 1.0;
    // The length the desktop was last told of (0: none).
    double publishedDuration_ = 0.0;
    // The place kept across runs.
    std::function<void()> placeChanged_;
    std::optional<PlaybackPlace> restored_;          // taken up at start, until a track is chosen
    std::optional<int> restoredRow_;                 // its row in the list on screen
    std::optional<double> startAt_;                  // where the next start begins (seconds)
    ListMode chosenMode_ = ListMode::OwnRecordings;  // the list mode the track was chosen in
    bool wasPlaying_ = false;
    Lifetime lifetime_;
};

}  // namespace plastinka::player
