#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/ListMode.h"
#include "json/Value.h"
#include "platform/Files.h"

namespace plastinka::inline platform::inline media {
class AudioPlayer;
}  // namespace plastinka::platform::media

namespace plastinka::inline core {

class AppDelegate;
class CurrentList;
class MainScreen;
class PlayerControl;

// The state every screen shares, made at start-up and owned by the
// application. Each controller gets a reference to it; it is read and
// changed on the main thread only. Field names are the names the screens
// use for them. The images the screens share (the rows' status marks, the
// corner, the shadows, the dark pattern) are not here: they live with the
// artwork, in images/SharedImages.h.
struct Shared {
    // Start-up.
    AppDelegate* app = nullptr;
    files::Path documentsDirectory;
    std::string offline_json_path;                // documentsDirectory/offline.json
    std::string offline_pl_json_path;             // documentsDirectory/offline_pl.json
    std::optional<json::Value> audioOfflineJSON;  // the downloaded list as last read
    std::optional<json::Value> localAlbumsJSON;   // the local playlists as last read
    std::optional<json::Value> albumsJSON;        // the service albums of the user
    bool afterSliding = false;
    bool firstStart = true;
    std::map<std::string, json::Value> downloads;  // track url -> record, downloads in progress
    std::map<std::string, int> downloadsStatus;    // track url -> whole percentage
    json::Value tempAlbumArray = json::Value::list(std::vector<json::Value>{});
    MainScreen* viewController = nullptr;  // the main screen (ViewController)

    // The main screen's parts that other screens reach. Non-owning: the
    // main screen owns them and they live as long as it does.
    PlayerControl* controller = nullptr;  // the player panel (SoundControlController)
    AudioPlayer* player = nullptr;        // none until the first track
    CurrentList* currentList = nullptr;   // the list on screen

    // The main screen's list state.
    ListMode plMode = ListMode::OwnRecordings;  // which list the shared track list shows
    bool shuffleMode = false;
    std::optional<std::string> plSomeId;  // the album or playlist being shown
    bool playMuteFlag = false;

    // Sign-in.
    std::optional<std::string> access_token;
    std::optional<std::string> expires_in;
    std::optional<std::string> user_id;

    // Lists and playback.
    std::optional<json::Value> audioGetJSON;  // the current track array
    std::optional<std::string> currentAid;
    std::optional<std::string> currentUrl;
};

}  // namespace plastinka::core
