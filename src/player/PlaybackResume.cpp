// The place kept across runs: what Playback tells the settings file, and how
// it takes up a kept place at start.
#include <cmath>

#include "core/Shared.h"
#include "library/TrackRecord.h"
#include "platform/Log.h"
#include "platform/media/AudioPlayer.h"
#include "player/Playback.h"

namespace plastinka::inline player {

namespace {

std::int64_t wholeSeconds(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

}  // namespace

PlaybackPlace Playback::place() const {
    PlaybackPlace place;
    place.shuffle = shared_.shuffleMode;
    if (restored_) {
        place.listMode = restored_->listMode;
        place.aid = restored_->aid;
        place.position = restored_->position;
        place.duration = restored_->duration;
        return place;
    }
    const json::Value* record = playingRecord_ ? &*playingRecord_ : nullptr;
    if (!record && startingRecord_) record = &*startingRecord_;
    if (!record) return place;
    place.listMode =
        chosenMode_ == ListMode::Downloaded ? ListMode::Downloaded : ListMode::OwnRecordings;
    place.aid = TrackRecord(*record).playableAid();
    if (player_) {
        place.position = wholeSeconds(currentTimeInSeconds());
        place.duration = wholeSeconds(durationInSeconds());
    }
    return place;
}

void Playback::placeChanged() {
    if (placeChanged_) placeChanged_();
}

void Playback::noticePause() {
    const bool playing = player_ && player_->rate() != 0.0f;
    if (wasPlaying_ && !playing) placeChanged();
    wasPlaying_ = playing;
}

void Playback::restorePlace(const PlaybackPlace& place) {
    restored_.reset();
    restoredRow_.reset();
    if (place.aid) restored_ = place;
    // The button and the desktop follow; taking up the kept place is no
    // change of it.
    showShuffle(place.shuffle);
}

void Playback::listLoaded() {
    // Only while the restored track waits: once anything was chosen, the
    // list's selection is the user's.
    if (!restored_ || player_ || isStartPending() || isLoading()) return;
    std::optional<int> row;
    for (int i = 0; i < trackCount(); ++i) {
        const json::Value& record = *recordAt(i);
        if (record.isDictionary() && TrackRecord(record).playableAid() == restored_->aid) {
            row = i;
            break;
        }
    }
    restoredRow_ = row;
    if (!row) {
        shared_.currentAid.reset();
        shared_.currentUrl.reset();
        host_.clearSelectedRow();
        host_.showPosition(0, 0);
        host_.reloadCurrentList();
        if (deps_.nowPlaying) {
            deps_.nowPlaying->setNowPlayingInfo(std::nullopt);
            deps_.nowPlaying->setPlaybackStatus(PlaybackStatus::Stopped);
        }
        log::info("player: the kept track " + *restored_->aid + " is not in the list");
        return;
    }
    const json::Value& record = *recordAt(*row);
    shared_.currentAid = restored_->aid;
    shared_.currentUrl = TrackRecord(record).url();
    host_.reloadCurrentList();
    host_.showRestoredRow(*row);
    const auto duration = static_cast<double>(std::max(restored_->duration, restored_->position));
    const auto position = static_cast<double>(restored_->position);
    host_.showPosition(duration, position);
    host_.showPlayImage(true);
    if (deps_.nowPlaying) {
        const json::Value* title = record.find("title");
        NowPlayingInfo info = nowPlayingInfoForTitle(
            title && title->isString() ? std::string(title->asString()) : "");
        info.trackId = *restored_->aid;
        if (restored_->duration > 0) info.duration = duration;
        deps_.nowPlaying->setNowPlayingInfo(info);
        deps_.nowPlaying->setPlaybackStatus(PlaybackStatus::Paused);
        deps_.nowPlaying->setPosition(position);
    }
    log::info("player: the kept track " + *restored_->aid + " is at row " + std::to_string(*row) +
              ", " + std::to_string(restored_->position) + " s");
}

bool Playback::playRestored() {
    if (!restored_ || !restoredRow_) return false;
    // The list on screen may have changed since (another section): the
    // row must still hold the kept track.
    const json::Value* record = recordAt(*restoredRow_);
    if (!record || !record->isDictionary() || TrackRecord(*record).playableAid() != restored_->aid)
        return false;
    const double at = static_cast<double>(restored_->position);
    updateSelectedCell(*restoredRow_, true);
    busyPlay();  // drops the restored place: the track is chosen now
    if (isStartPending()) startAt_ = at;
    return true;
}

}  // namespace plastinka::player
