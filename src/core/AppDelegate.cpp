/*
 * Builds the application's start-up state. The settings are loaded in the member initializer,
 * before the body fills Shared with the documents paths, cleared lists and empty download tables.
 */
#include "core/AppDelegate.h"

namespace plastinka::inline core {

AppDelegate::AppDelegate(const files::Path& documentsDirectory, const std::string& defaultSettings)
    : settings_(SettingsStore::load(documentsDirectory, defaultSettings)) {
    shared_.app = this;
    shared_.documentsDirectory = documentsDirectory;
    // Joined as text with "/", so a folder "/docs" gives "/docs/offline.json".
    shared_.offline_json_path = documentsDirectory.string() + "/offline.json";
    shared_.offline_pl_json_path = documentsDirectory.string() + "/offline_pl.json";
    shared_.audioOfflineJSON.reset();
    shared_.localAlbumsJSON.reset();
    shared_.albumsJSON.reset();
    shared_.afterSliding = false;
    shared_.firstStart = true;
    shared_.downloads.clear();
    shared_.downloadsStatus.clear();
    shared_.tempAlbumArray = json::Value::list(std::vector<json::Value>{});
}

}  // namespace plastinka::core
