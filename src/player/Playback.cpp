/*
 * Plays the track at the selected row of the shared track array. busyPlay stores the chosen
 * record, aid and url, then arms a timer. When the timer fires, fbMethod calls playIndex, which
 * picks a downloaded file or a reachable stream and loads the asset on the media thread; the
 * resulting item is handed back to the main thread through playOnMainThread. A generation counter
 * and the lifetime guards drop completions that belong to a replaced load or to a destroyed
 * object. Periodic and end-of-item observers drive updateControls, publishStatus and the automatic
 * advance, and seeks, volume, shuffle and downloads act on the same player and report to the
 * optional now-playing interface.
 */
#include "player/Playback.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "access/ServiceAnswer.h"
#include "access/ServiceApi.h"
#include "core/Shared.h"
#include "library/OfflineStore.h"
#include "library/TrackFile.h"
#include "library/TrackRecord.h"
#include "net/NotificationCenter.h"
#include "net/Reachability.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/RandomSource.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioPlayerItem.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MediaEngine.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "views/RnProgressHUD.h"

namespace plastinka::inline player {

namespace {

// Nanoseconds per second, used as the time scale whenever a fractional number of seconds is turned
// into a MediaTime.
constexpr std::int32_t kNanoseconds = 1000000000;
const QString kAddedText = QString::fromUtf8("Запись добавлена в плейлист");
// How long the error HUD stays up after a refused or failed add, passed to dismissWithError.
constexpr double kAddErrorSeconds = 2.0;
// The title of the album a record is in, when the service sends it.
constexpr const char* kAlbumTitleKey = "album_title";
// A length known later (a stream's) is told to the desktop once it is
// known, and again only when it moves by this much (an estimate firming up).
constexpr double kLengthChangeSeconds = 0.5;

// The host of an http(s) address ("[::1]" as "::1"), or none.
std::optional<std::string> hostOf(const std::string& url) {
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    QString scheme = parsed.scheme().toLower();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string host = parsed.host().toStdString();
    if (host.empty()) return std::nullopt;
    return host;
}

}  // namespace

// Without an injected hostReachable check, the default one asks the reachability monitor, using
// the notification center this object owns, so the center lives exactly as long as the lambda held
// in deps_.
Playback::Playback(Shared& shared, Deps deps, PlaybackHost& host)
    : shared_(shared),
      deps_(std::move(deps)),
      host_(host),
      reachabilityCenter_(std::make_unique<NotificationCenter>()) {
    if (!deps_.hostReachable) {
        MainQueue* queue = deps_.mainQueue;
        NotificationCenter* center = reachabilityCenter_.get();
        deps_.hostReachable = [queue, center](const std::string& hostName) {
            auto reachability = Reachability::reachabilityWithHostName(*queue, *center, hostName);
            return reachability && reachability->currentReachabilityStatus() != NotReachable;
        };
    }
    // The starting volume is read from the engine, overriding the 1.0 default, and the desktop
    // learns both volume and shuffle before any track plays.
    volume_ = deps_.engine->volume();
    if (deps_.nowPlaying) {
        deps_.nowPlaying->setVolume(volume_);
        deps_.nowPlaying->setShuffle(shared_.shuffleMode);
    }
}

// The lifetime ends first so no guarded timer, seek or load completion can reach this object once
// teardown has begun; shared_.player is cleared because it points into the player released just
// above.
Playback::~Playback() {
    lifetime_.end();
    busyTimer_.cancel();
    if (loading_) loading_->cancelLoading();
    releasePlayer();
    shared_.player = nullptr;
}

int Playback::trackCount() const { return library::trackCount(shared_.audioGetJSON); }

const json::Value* Playback::recordAt(int row) const { return trackAt(shared_.audioGetJSON, row); }

// With an offline store, the store alone decides whether the file exists; without one, the track's
// file under the documents directory must exist on disk.
std::optional<std::string> Playback::downloadedPath(const std::string& aid) const {
    if (deps_.offline) {
        if (!deps_.offline->isDownloaded(aid)) return std::nullopt;
        auto path = deps_.offline->mp3Path(aid);
        if (!path) return std::nullopt;
        return path->string();
    }
    auto path = trackFilePath(shared_.documentsDirectory, aid);
    if (!path || !files::exists(*path)) return std::nullopt;
    return path->string();
}

// False for a row outside the array, a record with no playable aid, or a track with no downloaded
// file.
bool Playback::existLocal(int row) const {
    const json::Value* record = recordAt(row);
    if (!record) return false;
    auto aid = TrackRecord(*record).playableAid();
    return aid && downloadedPath(*aid).has_value();
}

// ---- starting a track ------------------------------------------------------

void Playback::busyPlay() {
    // With no selection or an out-of-range row, the call returns early and any pending start is
    // left untouched.
    auto row = host_.selectedRow();
    const json::Value* record = row ? recordAt(*row) : nullptr;
    if (!record) return;
    auto aid = record->isDictionary() ? TrackRecord(*record).playableAid() : std::nullopt;
    if (!aid) {
        // The choice still replaces a pending start: the user chose this row.
        busyTimer_.cancel();
        log::warning("player: the record at row " + std::to_string(*row) +
                     " has no numeric \"aid\"; it is not played");
        return;
    }
    const json::Value* url = record->find("url");
    std::optional<std::string> urlText;
    if (url && url->isString()) urlText = std::string(url->asString());

    // The download button is enabled only for a track that is not downloaded and whose url has no
    // download in progress; the second call overrides the first.
    host_.setDownloadEnabled(!downloadedPath(*aid));
    if (urlText && shared_.downloads.count(*urlText)) host_.setDownloadEnabled(false);

    // The current url and aid are set now, before the delay, because getURLforUrl reads them when
    // the timer fires.
    shared_.currentUrl = urlText;
    shared_.currentAid = aid;
    startingRecord_ = *record;
    // A new choice replaces the place taken up at start.
    restored_.reset();
    restoredRow_.reset();
    startAt_.reset();
    // Remembers the list mode in effect at the time of the choice, which may change before the
    // track starts.
    chosenMode_ = shared_.plMode;

    // GStreamer starts (the first time) during the wait, not on the main
    // thread when the track loads.
    deps_.engine->prepare();
    // Cancelling before re-arming means three quick forward presses start only the last row, 0.9 s
    // after the third press.
    busyTimer_.cancel();
    busyTimer_ =
        deps_.mainQueue->after(kStartDelaySeconds, lifetime_.guard([this] { fbMethod(); }));
}

void Playback::fbMethod() {
    // The explicit cancel marks the timer finished, so isStartPending turns false as soon as the
    // start runs.
    busyTimer_.cancel();
    // The first start of the process is like any other: one load. (Loading
    // the first track twice only made its opening play twice.)
    shared_.firstStart = false;
    playIndex();
}

std::optional<std::string> Playback::getURLforUrl() const {
    if (shared_.currentAid) {
        if (auto path = downloadedPath(*shared_.currentAid)) {
            return QUrl::fromLocalFile(QString::fromStdString(*path))
                .toString(QUrl::FullyEncoded)
                .toStdString();
        }
    }
    if (!shared_.currentUrl) return std::nullopt;
    auto host = hostOf(*shared_.currentUrl);
    if (!host) return std::nullopt;
    if (!deps_.hostReachable(*host)) return std::nullopt;
    return *shared_.currentUrl;
}

void Playback::hideIndicator() {
    if (deps_.networkIndicator) deps_.networkIndicator->hide();
}

void Playback::playIndex() {
    // The old player is released before loading begins, so while loading there is no player and
    // publishStatus reports Stopped.
    releasePlayer();
    shared_.player = nullptr;
    publishStatus();
    // A load still running for an earlier choice is of no use any more.
    if (loading_) {
        loading_->cancelLoading();
        loading_ = nullptr;
    }
    // The record is copied at load time, so a busyPlay made during this load changes
    // startingRecord_ but not the record this load reports.
    playingRecord_ = startingRecord_;
    if (deps_.networkIndicator) deps_.networkIndicator->show();

    auto source = getURLforUrl();
    // With nothing to play from, the indicator is hidden and the track observer is told there is
    // no record; no player remains.
    if (!source) {
        std::string aid = shared_.currentAid.value_or("?");
        if (!shared_.currentUrl) {
            log::warning("player: track " + aid + " has no downloaded file and no \"url\"");
        } else {
            log::warning("player: track " + aid +
                         " is not downloaded and its stream's host cannot be reached");
        }
        hideIndicator();
        if (trackChanged_) trackChanged_(nullptr);
        return;
    }
    log::info("player: loading " + *source);

    auto asset = AudioAsset::assetWithURL(*deps_.engine, *source);
    loading_ = asset;
    // Each load takes a new generation. If load 3 is followed by load 4, the completion of load 3
    // sees 3 != 4 and returns without touching loading_.
    std::uint64_t generation = ++loadGeneration_;
    // The completion holds the asset only weakly; once the asset has been released, the status is
    // treated as Cancelled.
    std::weak_ptr<AudioAsset> weakAsset = asset;
    MainQueue* main = deps_.mainQueue;
    // The completion runs on the media thread: it only reads the status,
    // makes the item and hands it over; everything else happens on the main
    // thread.
    asset->loadValuesAsynchronouslyForKeys(
        {"playable"}, [weakAsset, main, watch = lifetime_.watch(), generation, this] {
            auto asset = weakAsset.lock();
            ErrorRecord error;
            auto status =
                asset ? asset->statusOfValueForKey("playable", &error) : KeyValueStatus::Cancelled;
            std::shared_ptr<AudioPlayerItem> item;
            if (status == KeyValueStatus::Loaded)
                item = AudioPlayerItem::playerItemWithAsset(asset);
            std::string url = asset ? asset->url() : std::string();
            // The main-thread part is guarded by the watch taken when the load began, so it is
            // skipped once the lifetime has ended.
            main->post(watch.guard([generation, item, status, error, url, this] {
                hideIndicator();
                if (generation != loadGeneration_) return;  // replaced by a later start
                loading_ = nullptr;
                if (!item) {
                    // A cancelled load stays silent; any other failure is logged and reported to
                    // the track observer as no record.
                    if (status != KeyValueStatus::Cancelled) {
                        log::warning("player: cannot play " + url + ": " + error.description);
                        if (trackChanged_) trackChanged_(nullptr);
                    }
                    return;
                }
                playOnMainThread(item);
            }));
        });
}

void Playback::playOnMainThread(std::shared_ptr<AudioPlayerItem> item) {
    // The previous player is paused before the now-playing info changes and before it is released,
    // so the two tracks never sound together.
    if (player_) player_->pause();
    changeNowPlayingInfoCenter(*item);
    releasePlayer();

    player_ = AudioPlayer::playerWithPlayerItem(item);
    if (!player_) {
        shared_.player = nullptr;
        if (trackChanged_) trackChanged_(nullptr);
        return;
    }
    item_ = item;
    shared_.player = player_.get();
    player_->setVolume(volume_);
    // The seek uses whole seconds and happens before play; resetting startAt_ limits it to this
    // one start.
    if (startAt_) {
        // A restored track goes on where it was left.
        player_->seekToTime(MediaTime::make(static_cast<std::int64_t>(*startAt_), 1));
        startAt_.reset();
    }
    player_->play();
    wasPlaying_ = true;
    // Clears a slider hold left over from the previous track; otherwise updateControls would stay
    // frozen.
    shared_.afterSliding = false;
    host_.reloadCurrentList();
    if (deps_.audioSession) {
        ErrorRecord error;
        // The session is activated on every start; a failure is only printed and playback goes on.
        if (!deps_.audioSession->setActive(
                true, AudioSession::kSetActiveFlagNotifyOthersOnDeactivation, &error)) {
            std::printf("Error setting audio session active! %d\n", static_cast<int>(error.code));
        }
        deps_.audioSession->setDelegate(deps_.sessionDelegate);
    }
    // The duration is read before the first observer tick so the slider's maximum is right from
    // the start. The record pointer handed to the observer stays valid until the next playIndex.
    handleDurationDidChange();
    addTimeObserver();
    publishStatus();
    if (trackChanged_) trackChanged_(playingRecord_ ? &*playingRecord_ : nullptr);
    placeChanged();
    if (started_) started_(*player_);
}

void Playback::changeNowPlayingInfoCenter(const AudioPlayerItem& item) {
    // No info is published without a list or a record; an empty title is still split by
    // nowPlayingInfoForTitle.
    if (!deps_.nowPlaying || trackCount() == 0 || !playingRecord_) return;
    const json::Value* title = playingRecord_->find("title");
    NowPlayingInfo info =
        nowPlayingInfoForTitle(title && title->isString() ? std::string(title->asString()) : "");
    info.trackId = TrackRecord(*playingRecord_).playableAid().value_or("");
    if (item.duration().isValid()) info.duration = item.duration().seconds();
    const json::Value* album = playingRecord_->find(kAlbumTitleKey);
    if (album && album->isString() && !album->asString().empty()) {
        info.album = std::string(album->asString());
    }
    // Records 0 when the length is not yet known, so publishStatus sends a stream's length once it
    // becomes known.
    publishedDuration_ = info.duration.value_or(0.0);
    deps_.nowPlaying->setNowPlayingInfo(info);
}

NowPlayingInfo Playback::nowPlayingInfoForTitle(const std::string& title) {
    NowPlayingInfo info;
    auto separator = title.find(" - ");
    // "Artist - Song" gives artist "Artist" and title "Song". " - Song" (separator at 0) and
    // "Artist - " (nothing after it) both stay whole titles. "A - B - C" splits at the first
    // separator only, giving title "B - C".
    if (separator != std::string::npos && separator > 0 && separator + 3 < title.size()) {
        info.artist = title.substr(0, separator);
        info.title = title.substr(separator + 3);
    } else {
        info.title = title;
    }
    return info;
}

void Playback::handleDurationDidChange() {
    // Taken from the asset; it is invalid when there is no item, and durationInSeconds then falls
    // back to the item.
    movieDuration_ = item_ ? item_->asset()->duration() : MediaTime::invalid();
    updateControls();
}

void Playback::addTimeObserver() {
    removeTimeObserver();
    if (!player_) return;
    // The tick captures this without a guard; removeTimeObserver, reached through releasePlayer
    // and the destructor, detaches it.
    timeObserver_ = player_->addPeriodicTimeObserverForInterval(
        MediaTime::makeWithSeconds(kObserverSeconds, kNanoseconds), [this](MediaTime) {
            updateControls();
            noticePause();
        });
    // With no action at the end, the player stays on the finished item, and the end observer
    // drives the advance to the next track.
    player_->setActionAtItemEnd(ActionAtItemEnd::None);
    if (item_) {
        endObserver_ = item_->addDidPlayToEndTimeObserver(
            lifetime_.guard([this] { playerItemDidReachEnd(); }));
    }
}

void Playback::removeTimeObserver() {
    // The token can be removed only while its player exists; it is zeroed in every case.
    if (timeObserver_ && player_) player_->removeTimeObserver(timeObserver_);
    timeObserver_ = 0;
}

void Playback::releasePlayer() {
    // Both observers are detached while the item and the player still exist, and only then are the
    // item and the player dropped.
    removeTimeObserver();
    if (item_ && endObserver_) item_->removeDidPlayToEndTimeObserver(endObserver_);
    endObserver_ = 0;
    item_ = nullptr;
    player_.reset();
}

// ---- the position ------------------------------------------------------------

double Playback::durationInSeconds() const {
    if (movieDuration_.isValid()) return movieDuration_.seconds();
    // A stream may tell its length only once it plays.
    if (item_ && item_->duration().isValid()) return item_->duration().seconds();
    return 0.0;
}

double Playback::currentTimeInSeconds() const {
    if (!player_) return 0.0;
    return player_->currentTime().seconds();
}

std::string Playback::timeText(double seconds) {
    // NaN, infinity and negatives all show as "00:00". 125.7 truncates to 125 and gives "02:05";
    // 3725 gives "62:05", because minutes are not wrapped into hours.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    long whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
    return text;
}

void Playback::updateControls() {
    // Skipped while the slider is held (sliding_ 1) or while its seek is still pending
    // (afterSliding), so the thumb is not pulled back to the old time.
    if ((sliding_ && *sliding_ == 1) || shared_.afterSliding) return;
    double duration = durationInSeconds();
    double elapsed = currentTimeInSeconds();
    host_.showPosition(duration, elapsed);
    host_.showPlayImage(!player_ || player_->rate() == 0.0f);
    publishStatus();
}

void Playback::publishStatus() {
    if (!deps_.nowPlaying) return;
    publishAbilities();
    if (!player_) {
        deps_.nowPlaying->setPlaybackStatus(PlaybackStatus::Stopped);
        return;
    }
    deps_.nowPlaying->setPlaybackStatus(player_->rate() != 0.0f ? PlaybackStatus::Playing
                                                                : PlaybackStatus::Paused);
    deps_.nowPlaying->setPosition(currentTimeInSeconds());
    double duration = durationInSeconds();
    // The length is re-sent only when it moves by at least 0.5 s. With 0 published, 180.2 is sent;
    // 180.4 is then skipped, and 181.0 is sent.
    if (duration > 0 && std::abs(duration - publishedDuration_) >= kLengthChangeSeconds) {
        publishedDuration_ = duration;
        deps_.nowPlaying->setDuration(duration);
    }
}

void Playback::publishAbilities() {
    if (!deps_.nowPlaying) return;
    const bool tracks = trackCount() > 0;
    const bool track = player_ != nullptr;
    deps_.nowPlaying->setCanGoNext(tracks);
    deps_.nowPlaying->setCanGoPrevious(tracks);
    deps_.nowPlaying->setCanPlay(tracks || track);
    deps_.nowPlaying->setCanPause(track);
    deps_.nowPlaying->setCanSeek(track);
}

// ---- seeking ---------------------------------------------------------------

void Playback::sliderTouchesBegan() {
    // afterSliding outlives the release of the slider (sliderTouchesEnded leaves it set) until the
    // seek in sliderValueChanged completes.
    shared_.afterSliding = true;
    sliding_ = 1;
}

void Playback::sliderTouchesEnded() { sliding_ = 0; }

void Playback::sliderTouchesCancelled() {
    // A cancelled drag reports no value, so the freeze is lifted here and the display is refreshed
    // at once.
    shared_.afterSliding = false;
    sliding_ = 0;
    updateControls();
}

void Playback::sliderValueChanged(double value) {
    if (!player_) {
        // Nothing to move: the display must not stay frozen.
        shared_.afterSliding = false;
        return;
    }
    // The seek is truncated to whole seconds: 42.9 seeks to 42. The completion unfreezes the
    // display even when the seek did not finish.
    auto seconds = static_cast<std::int64_t>(value);
    player_->seekToTime(MediaTime::make(seconds, 1), lifetime_.guard([this, seconds](bool) {
        shared_.afterSliding = false;
        host_.setSliderEnabled(true);
        if (deps_.nowPlaying) deps_.nowPlaying->notifySeeked(static_cast<double>(seconds));
        placeChanged();
    }));
}

void Playback::seekTo(double seconds) {
    // Ignored without a player or for NaN and infinity; negative times clamp to 0, and the desktop
    // is told only of a finished seek.
    if (!player_ || !std::isfinite(seconds)) return;
    if (seconds < 0) seconds = 0;
    player_->seekToTime(MediaTime::makeWithSeconds(seconds, kNanoseconds),
                        lifetime_.guard([this, seconds](bool finished) {
                            if (finished && deps_.nowPlaying)
                                deps_.nowPlaying->notifySeeked(seconds);
                            updateControls();
                            placeChanged();
                        }));
}

// ---- the controls ------------------------------------------------------------

void Playback::playButtonPress() {
    // Without a player, the first matching case wins: a pending or loading start is left alone, a
    // restored track resumes, and otherwise the first row starts.
    if (!player_) {
        // A start already on its way is the user's choice: pressing play
        // meanwhile must not replace it with the first row.
        if (isStartPending() || isLoading()) return;
        if (playRestored()) return;
        if (trackCount() == 0) return;
        updateSelectedCell(0, true);
        busyPlay();
        return;
    }
    // Pausing counts as a change of place through noticePause; resuming does not.
    if (player_->rate() != 0.0f) {
        player_->pause();
        host_.showPlayImage(true);
        noticePause();
    } else {
        player_->play();
    }
    publishStatus();
}

void Playback::forwardButtonPress() {
    int count = trackCount();
    if (count == 0) return;
    auto current = host_.selectedRow();
    // The next row wraps: with 5 tracks, row 4 goes to 0, and no selection also starts row 0.
    int next = current ? *current + 1 : 0;
    if (next > count - 1 || next < 0) next = 0;
    updateSelectedCell(next, true);
    busyPlay();
}

void Playback::backwardButtonPress() {
    int count = trackCount();
    if (count == 0) return;
    auto current = host_.selectedRow();
    // The previous row wraps: row 0 goes to the last row, and no selection also starts the last
    // row.
    int previous = current ? *current - 1 : -1;
    if (previous < 0 || previous > count - 1) previous = count - 1;
    updateSelectedCell(previous, true);
    busyPlay();
}

void Playback::modeButtonPress() { setShuffle(!shared_.shuffleMode); }

void Playback::setShuffle(bool on) {
    showShuffle(on);
    placeChanged();
}

void Playback::showShuffle(bool on) {
    host_.showShuffle(on);
    shared_.shuffleMode = on;
    if (deps_.nowPlaying) deps_.nowPlaying->setShuffle(on);
}

void Playback::setVolume(double volume) {
    if (std::isnan(volume)) return;
    // 1.7 becomes 1.0. The engine, player and desktop are set on every call, but the observer
    // fires only when the value actually changed.
    volume = std::clamp(volume, 0.0, 1.0);
    const bool changed = volume != volume_;
    volume_ = volume;
    deps_.engine->setVolume(volume);
    if (player_) player_->setVolume(volume);
    if (deps_.nowPlaying) deps_.nowPlaying->setVolume(volume);
    if (changed && volumeObserver_) volumeObserver_(volume);
}

void Playback::downloadButtonPress() {
    auto row = host_.selectedRow();
    const json::Value* found = row ? recordAt(*row) : nullptr;
    // Nothing happens for a missing record or a file that is already downloaded. Otherwise the
    // button is disabled before the in-progress check below.
    if (!found || existLocal(*row)) return;
    json::Value record = *found;
    host_.setDownloadEnabled(false);  // enabled again by the next start
    const json::Value* url = record.find("url");
    // The url's text form is the key into shared_.downloads; a download already running for it
    // ends the press here.
    std::string urlText = url ? url->textForm() : std::string();
    if (url && shared_.downloads.count(urlText)) return;

    // Outside search results the track goes to the offline store; only search results are added at
    // the service.
    if (shared_.plMode != ListMode::SearchResults) {
        if (deps_.offline) deps_.offline->startTrackDownload(record);
        return;
    }
    if (!deps_.api) return;
    auto aid = TrackRecord(record).playableAid();
    if (!aid) {
        log::warning("player: the record at row " + std::to_string(*row) +
                     " has no numeric \"aid\"; it is not added");
        return;
    }
    const json::Value* owner = record.find("owner_id");
    std::optional<std::string> ownerText;
    if (owner) ownerText = owner->textForm();
    if (deps_.networkIndicator) deps_.networkIndicator->show();
    deps_.api->audioAdd(aid, ownerText, shared_.access_token,
                        lifetime_.guard([this](const std::optional<json::Value>& answer) {
                            host_.reloadCurrentList();
                            hideIndicator();
                            // Only an answer holding "response" is a success; a refusal by the
                            // service is shown as what it is.
                            const ServiceAnswer read = ServiceAnswer::read(answer);
                            if (read.ok()) {
                                if (deps_.hud) deps_.hud->showSuccessWithStatus(kAddedText);
                                return;
                            }
                            const std::string& message = read.failure;
                            log::error("error: " + message);
                            if (deps_.hud) {
                                deps_.hud->show();
                                deps_.hud->dismissWithError(QString::fromStdString(message),
                                                            kAddErrorSeconds);
                            }
                        }),
                        lifetime_.guard([this](const ErrorRecord& error) {
                            log::error(failureLine(error));
                            hideIndicator();
                        }));
}

void Playback::updateSelectedCell(int row, bool scroll) {
    // Out-of-range rows are ignored, so a busyPlay that follows acts on the selection that was
    // already there.
    if (row < 0 || row >= trackCount()) return;
    host_.selectRow(row, scroll);
}

void Playback::playerItemDidReachEnd() {
    updateControls();
    host_.showPlayImage(true);
    // A track the user chose in the last 0.9 s is on its way: the end of the
    // old one must not move on from that choice and start the row after it.
    if (isStartPending()) return;
    int count = trackCount();
    if (shared_.shuffleMode && count > 0 && deps_.random) {
        // The random row is selected and then forwardButtonPress moves one past it. With 10
        // tracks, a pick of 7 plays row 8, and a pick of 9 wraps to row 0.
        auto row = static_cast<int>(deps_.random->random32() % static_cast<std::uint32_t>(count));
        updateSelectedCell(row, true);
    }
    forwardButtonPress();
}

}  // namespace plastinka::player
