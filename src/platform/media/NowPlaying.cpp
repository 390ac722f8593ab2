/*
 * Forwards each NowPlaying call to its Service. Setters become update() calls that edit the shared
 * MprisState, and handler setters store callbacks in the service's handler table. The only value
 * worked out here is canSeek, which needs both a seek handler and the player's own permission.
 * trackObjectPath stands apart: it turns any track id into a valid object path.
 */
#include "platform/media/NowPlaying.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/media/MprisService.h"

namespace plastinka::inline platform::inline media {

NowPlaying::NowPlaying(MainQueue& mainQueue, std::string busAddress, Publish when)
    : service_(std::make_unique<Service>(mainQueue, std::move(busAddress))) {
    // With Publish::Later nothing touches the bus until publish(), but the service already keeps
    // every state change, so the first read after connecting sees it.
    if (when == Publish::AtOnce) publish();
}

void NowPlaying::publish() { service_->connect(); }

NowPlaying::~NowPlaying() = default;

bool NowPlaying::isPublished() const { return service_->published(); }
std::string NowPlaying::busName() const { return service_->busName(); }

void NowPlaying::setRemoteControlHandler(std::function<void(const RemoteControlEvent&)> handler) {
    service_->handlers().remoteControl = std::move(handler);
}
void NowPlaying::setRaiseHandler(std::function<void()> handler) {
    service_->handlers().raise = std::move(handler);
}
void NowPlaying::setQuitHandler(std::function<void()> handler) {
    service_->handlers().quit = std::move(handler);
}
void NowPlaying::setSeekHandler(std::function<void(double)> handler) {
    // Remembered apart from the handler so that setCanSeek can combine it later; an empty
    // std::function counts as no handler.
    hasSeekHandler_ = static_cast<bool>(handler);
    service_->handlers().seek = std::move(handler);
    publishCanSeek();
}

void NowPlaying::setCanSeek(bool can) {
    canSeek_ = can;
    publishCanSeek();
}

void NowPlaying::publishCanSeek() {
    // Both conditions must hold: setCanSeek(true) with no seek handler still announces false, and
    // so does a handler while the player says no.
    bool can = hasSeekHandler_ && canSeek_;
    service_->update([can](MprisState& s) { s.canSeek = can; });
}

void NowPlaying::setShuffleHandler(std::function<void(bool)> handler) {
    service_->handlers().shuffle = std::move(handler);
}
void NowPlaying::setVolumeHandler(std::function<void(double)> handler) {
    service_->handlers().volume = std::move(handler);
}

void NowPlaying::setOtherPlayersHandler(std::function<void(bool)> handler) {
    service_->handlers().otherPlayers = std::move(handler);
}

void NowPlaying::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
    // The optional is moved into the state inside the lambda, so the caller's copy is left
    // moved-from once update returns.
    service_->update([&info](MprisState& s) { s.info = std::move(info); });
}
void NowPlaying::setDuration(std::optional<double> seconds) {
    service_->update([&seconds](MprisState& s) {
        // With no information set, the duration is dropped, not kept for later; it has to be set
        // again after the next setNowPlayingInfo.
        if (s.info) s.info->duration = seconds;
    });
}
void NowPlaying::setShuffle(bool on) {
    service_->update([on](MprisState& s) { s.shuffle = on; });
}
void NowPlaying::setVolume(double volume) {
    // A NaN would survive std::clamp, so it is ignored and the previous volume stays.
    if (std::isnan(volume)) return;
    // For example, 1.4 becomes 1.0 and -0.2 becomes 0.0 before the desktop sees it.
    volume = std::clamp(volume, 0.0, 1.0);
    service_->update([volume](MprisState& s) { s.volume = volume; });
}
void NowPlaying::setPlaybackStatus(PlaybackStatus status) {
    service_->update([status](MprisState& s) { s.status = status; });
}
void NowPlaying::setPosition(double seconds) {
    service_->update([seconds](MprisState& s) { s.position = seconds; });
}
void NowPlaying::notifySeeked(double seconds) {
    // The position is stored before the Seeked signal goes out, so a desktop that reads Position
    // on receiving it gets the new value.
    service_->update([seconds](MprisState& s) { s.position = seconds; });
    service_->seeked(seconds);
}
void NowPlaying::setCanGoNext(bool can) {
    service_->update([can](MprisState& s) { s.canGoNext = can; });
}
void NowPlaying::setCanGoPrevious(bool can) {
    service_->update([can](MprisState& s) { s.canGoPrevious = can; });
}
void NowPlaying::setCanPlay(bool can) {
    service_->update([can](MprisState& s) { s.canPlay = can; });
}
void NowPlaying::setCanPause(bool can) {
    service_->update([can](MprisState& s) { s.canPause = can; });
}

std::string NowPlaying::trackObjectPath(const std::string& trackId) {
    // Object path elements allow [A-Za-z0-9_] only: anything else is
    // written as _XX (its hex byte value), so distinct ids stay distinct.
    std::string path = "/org/plastinka/track/";
    // Only the empty id maps to "none"; every other id gets the 't' prefix, so no other id can
    // produce this path.
    if (trackId.empty()) return path + "none";
    path += 't';  // an element may not be empty, and this keeps it from starting oddly
    for (unsigned char c : trackId) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            path += static_cast<char>(c);
        } else {
            char escaped[4];
            // Two uppercase hex digits per byte, '_' included, so "a-b" becomes "ta_2Db" and a
            // literal '_' becomes "_5F", which keeps escapes and real underscores apart.
            std::snprintf(escaped, sizeof escaped, "_%02X", c);
            path += escaped;
        }
    }
    return path;
}

}  // namespace plastinka::platform::media
