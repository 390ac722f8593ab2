#pragma once

namespace plastinka::inline access {
class ServiceApi;
}  // namespace plastinka::access
namespace plastinka::inline library {
class OfflineStore;
class LocalPlaylistStore;
}  // namespace plastinka::library
namespace plastinka::inline net {
class NotificationCenter;
}  // namespace plastinka::net
namespace plastinka::inline platform {
class MainQueue;
class RandomSource;
}  // namespace plastinka::platform
namespace plastinka::inline platform::inline media {
class NowPlaying;
class AudioSession;
class MediaEngine;
}  // namespace plastinka::platform::media
namespace plastinka::inline platform::ui {
class NetworkActivityIndicator;
}  // namespace plastinka::platform::ui
namespace plastinka::inline views {
class RnProgressHUD;
}  // namespace plastinka::views

namespace plastinka::inline core {

struct ServiceConfig;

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

}  // namespace plastinka::core
