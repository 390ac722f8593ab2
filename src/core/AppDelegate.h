#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/HexColor.h"
#include "core/SettingsStore.h"
#include "core/Shared.h"

namespace plastinka::inline core {

// The application's start-up and its settings store. launch() builds the
// shared state in the order the rest of the program relies on: documents
// folder, settings, offline file paths, list state, download tables. The
// shared images are drawn from the artwork when first shown
// (images/SharedImages.h).
class AppDelegate {
  public:
    // `defaultSettings` is the content of the built-in settings file, copied
    // on a first run.
    AppDelegate(const files::Path& documentsDirectory, const std::string& defaultSettings);

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    Shared& shared() { return shared_; }

    std::optional<std::string> getSettingValue(const std::string& key) const {
        return settings_.getSettingValue(key);
    }
    template <typename V>
    void setSettingValue(const std::string& key, V value) {
        settings_.setSettingValue(key, value);
    }
    bool writeSettingFile() const { return settings_.writeSettingFile(); }
    plist::Dictionary& settings_dictionary() { return settings_.settings_dictionary(); }
    const files::Path& settings_plistFile() const { return settings_.settings_plistFile(); }

    Color colorWithHexString(std::string_view text) const {
        return plastinka::colorWithHexString(text);
    }
    double colorComponentFrom(std::string_view text, std::size_t start, std::size_t length) const {
        return plastinka::colorComponentFrom(text, start, length);
    }

  private:
    SettingsStore settings_;
    Shared shared_;
};

}  // namespace plastinka::core
