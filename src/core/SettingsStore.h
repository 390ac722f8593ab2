#pragma once

#include <concepts>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/PropertyList.h"

namespace plastinka::inline core {

// The settings kept in "settings.plist" in the documents folder. The
// dictionary in memory is the truth; the file is rewritten whole, atomically
// and readable by its owner only (it holds the access token), when
// writeSettingFile() is called.
class SettingsStore {
  public:
    static constexpr const char* kFileName = "settings.plist";

    // Loads the settings of `documentsDirectory`. On a first run (no file
    // there) the built-in defaults are copied in. A file that cannot be read
    // or is not a dictionary property list is moved aside
    // ("settings.plist.unreadable-<UTC time>"), logged, and replaced by the
    // defaults, so nothing is lost and start-up goes on.
    static SettingsStore load(const files::Path& documentsDirectory,
                              const std::string& defaultFileBytes);

    // The stored value as text, or nothing when the key is absent.
    std::optional<std::string> getSettingValue(const std::string& key) const;

    // Stores the value's text form under the key (in memory only).
    void setSettingValue(const std::string& key, const std::string& value);
    void setSettingValue(const std::string& key, const char* value) {
        setSettingValue(key, std::string(value));
    }
    template <std::integral Number>
    void setSettingValue(const std::string& key, Number value) {
        setSettingValue(key, std::to_string(value));
    }
    void setSettingValue(const std::string& key, double value) {
        setSettingValue(key, plist::Value(value).text());
    }

    // Writes the dictionary to settings_plistFile atomically. Returns false
    // (and logs why) when the file could not be written; the old file is
    // then untouched.
    bool writeSettingFile() const;

    plist::Dictionary& settings_dictionary() { return settings_dictionary_; }
    const plist::Dictionary& settings_dictionary() const { return settings_dictionary_; }
    const files::Path& settings_plistFile() const { return settings_plistFile_; }

  private:
    SettingsStore(files::Path file, plist::Dictionary dictionary);
    void protectSecret(const std::string& key, const std::string& value) const;

    files::Path settings_plistFile_;
    plist::Dictionary settings_dictionary_;
};

}  // namespace plastinka::core
