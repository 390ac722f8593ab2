#pragma once

namespace plastinka {

class MainQueue;
class NotificationCenter;
class NowPlaying;
class AudioSession;
class MediaEngine;
class RandomSource;
class RnProgressHUD;
class ServiceApi;
class OfflineStore;
class LocalPlaylistStore;
struct ServiceConfig;

namespace ui {
class NetworkActivityIndicator;
}

// The services the screens use, made once by the program (or by a test) and
// handed to every screen's constructor. Non-owning; each outlives the
// screens. A member a screen does not use may be left null by a test.
struct Services {
    MainQueue* mainQueue = nullptr;
    NotificationCenter* notifications = nullptr;
    const ServiceConfig* config = nullptr;
    ServiceApi* api = nullptr;
    OfflineStore* offline = nullptr;
    LocalPlaylistStore* playlists = nullptr;
    RandomSource* random = nullptr;
    NowPlaying* nowPlaying = nullptr;
    AudioSession* audioSession = nullptr;
    MediaEngine* mediaEngine = nullptr;  // the sound output (--sink) every player uses
    RnProgressHUD* hud = nullptr;
    ui::NetworkActivityIndicator* networkIndicator = nullptr;
};

}  // namespace plastinka
