#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/MainQueue.h"

namespace plastinka::inline platform::inline media {

// Commands from the desktop's media keys and player controls, numbered as
// the logic expects.
enum RemoteControlSubtype : int {
    RemoteControlPlay = 100,
    RemoteControlPause = 101,
    RemoteControlStop = 102,
    RemoteControlTogglePlayPause = 103,
    RemoteControlNextTrack = 104,
    RemoteControlPreviousTrack = 105,
};

struct RemoteControlEvent {
    static constexpr int kTypeRemoteControl = 2;
    int type = kTypeRemoteControl;
    int subtype = 0;
};

// What the desktop shows about the track that plays.
struct NowPlayingInfo {
    std::string title;
    std::optional<std::string> artist;  // shown only when known
    std::string trackId;                // any text naming the track (the aid)
    std::optional<double> duration;     // seconds
    std::optional<std::string> album;   // the album's title, shown only when known
};

enum class PlaybackStatus { Stopped, Playing, Paused };

// The now-playing information and the remote control of the desktop, over
// MPRIS2 on the D-Bus session bus (bus name org.mpris.MediaPlayer2.plastinka,
// object /org/mpris/MediaPlayer2). Without a bus it logs one line and every
// call still works, to no effect outside. Make and use it on the main
// thread; handlers are called there, through the main queue.
class NowPlaying {
  public:
    // When the player goes on the bus: as it is made, or at publish(). Until
    // then every call keeps the state the desktop will read, so a player
    // published late shows what it set meanwhile.
    enum class Publish { AtOnce, Later };

    // `busAddress` names a bus to use instead of the session bus.
    explicit NowPlaying(MainQueue& mainQueue, std::string busAddress = {},
                        Publish when = Publish::AtOnce);
    ~NowPlaying();

    // Connects to the bus and takes the player's name there, once (later
    // calls do nothing). Connecting costs some round trips to the bus, which
    // a program may keep out of its first frame.
    void publish();

    // Whether the player is on a bus, and under which name.
    bool isPublished() const;
    std::string busName() const;

    void setRemoteControlHandler(std::function<void(const RemoteControlEvent&)> handler);
    void setRaiseHandler(std::function<void()> handler);
    void setQuitHandler(std::function<void()> handler);
    // Seek and SetPosition from the desktop, as an absolute position in
    // seconds; without a handler the desktop is told it cannot seek.
    void setSeekHandler(std::function<void(double seconds)> handler);
    // Called with true when another MPRIS player on the bus starts playing
    // and with false when no other plays any more: hand it to
    // AudioSession::deliverInterruption as a begin and an end.
    void setOtherPlayersHandler(std::function<void(bool anotherPlays)> handler);
    // Writes of Shuffle and Volume (clamped to 0..1) from the desktop. The
    // handler is told what the desktop asked for; what the properties then
    // say is what the player sets with setShuffle() and setVolume(). A write
    // the player does not follow is answered with the property's value, so
    // a desktop that changed its view at once is put right.
    void setShuffleHandler(std::function<void(bool on)> handler);
    void setVolumeHandler(std::function<void(double volume)> handler);

    // Replaces the information whole; nothing clears it.
    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);
    void setPlaybackStatus(PlaybackStatus status);
    // The position the desktop reads on demand (not announced, as MPRIS asks).
    void setPosition(double seconds);
    // Announces a jump of the position.
    void notifySeeked(double seconds);
    void setCanGoNext(bool can);
    void setCanGoPrevious(bool can);
    void setCanPlay(bool can);
    void setCanPause(bool can);
    // Whether the desktop may seek now (a track is there to seek in); it
    // can only while a seek handler is set too.
    void setCanSeek(bool can);
    // The current track's length, once it is known or when it changes; the
    // information set last keeps everything else.
    void setDuration(std::optional<double> seconds);
    void setShuffle(bool on);
    // Linear, 0 to 1 (clamped).
    void setVolume(double volume);

    // The MPRIS object path of a track id (letters, digits and '_' only).
    static std::string trackObjectPath(const std::string& trackId);

    class Service;

    NowPlaying(const NowPlaying&) = delete;
    NowPlaying& operator=(const NowPlaying&) = delete;

  private:
    void publishCanSeek();

    std::unique_ptr<Service> service_;
    bool hasSeekHandler_ = false;
    bool canSeek_ = true;
};

}  // namespace plastinka::platform::media
