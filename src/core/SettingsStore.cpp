/*
 * Loads, holds and saves the settings dictionary. load reads settings.plist, or on a first run or
 * an unreadable file it parses the built-in defaults and writes them straight back. Values change
 * in memory only, and writeSettingFile replaces the file whole with owner-only permissions. Any
 * access_token value is passed to log::setSecret, both at construction and on each set.
 */
#include "core/SettingsStore.h"

#include <sys/stat.h>

#include "platform/Log.h"

namespace plastinka::inline core {
namespace {

constexpr const char* kTokenKey = "access_token";
constexpr auto kOwnerOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Fills `why` on failure, so callers must pass a non-null pointer; a parse error and a top level
// that is not a dictionary both give nothing.
std::optional<plist::Dictionary> parseDictionary(std::string_view bytes, std::string* why) {
    ErrorRecord error;
    auto value = plist::parse(bytes, &error);
    if (!value) {
        *why = error.description;
        return std::nullopt;
    }
    if (!value->dictionary()) {
        *why = "its top level is not a dictionary";
        return std::nullopt;
    }
    return *value->dictionary();
}

// A file written by an older version, or by hand, may be readable by others;
// it holds the access token, so it is narrowed to its owner.
void narrowPermissions(const files::Path& file) {
    struct stat info {};
    // 077 covers the group and other bits: mode 0644 & 077 = 044, which is nonzero, so the file
    // becomes 0600. A failed stat leaves the file alone.
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
        if (::chmod(file.c_str(), 0600) != 0) {
            log::warning("cannot make " + file.string() + " private to its owner");
        }
    }
}

}  // namespace

SettingsStore::SettingsStore(files::Path file, plist::Dictionary dictionary)
    : settings_plistFile_(std::move(file)), settings_dictionary_(std::move(dictionary)) {
    // A token already in the loaded dictionary is registered here, not only when it is set later.
    if (auto token = getSettingValue(kTokenKey)) protectSecret(kTokenKey, *token);
}

SettingsStore SettingsStore::load(const files::Path& documentsDirectory,
                                  const std::string& defaultFileBytes) {
    const files::Path file = documentsDirectory / kFileName;
    bool firstRun = !files::exists(file);
    std::optional<plist::Dictionary> dictionary;

    if (!firstRun) {
        std::string why;
        auto bytes = files::readAll(file, &why);
        if (bytes) dictionary = parseDictionary(*bytes, &why);
        // A read failure and a parse failure both land here with `why` set. The file is moved
        // aside rather than overwritten, and start-up goes on as a first run.
        if (!dictionary) {
            std::string asideError;
            auto aside = files::moveAside(file, &asideError);
            log::error("settings file " + file.string() + " is unreadable (" + why + "); " +
                       (aside ? "moved aside to " + aside->string()
                              : "could not move it aside: " + asideError) +
                       "; starting from the defaults");
            firstRun = true;
        } else {
            narrowPermissions(file);
        }
    }

    if (firstRun) {
        std::string why;
        dictionary = parseDictionary(defaultFileBytes, &why);
        if (!dictionary) {
            log::error("built-in default settings are unreadable (" + why +
                       "); starting with no settings");
            // An empty dictionary keeps the store usable; getSettingValue then gives nothing for
            // every key.
            dictionary.emplace();
        }
    }

    SettingsStore store(file, std::move(*dictionary));
    // The defaults are written at once so the next start finds a file; a failed write is only
    // logged.
    if (firstRun) store.writeSettingFile();
    log::info("settings loaded: " + file.string());
    return store;
}

std::optional<std::string> SettingsStore::getSettingValue(const std::string& key) const {
    auto it = settings_dictionary_.find(key);
    if (it == settings_dictionary_.end()) return std::nullopt;
    return it->second.text();
}

void SettingsStore::setSettingValue(const std::string& key, const std::string& value) {
    protectSecret(key, value);
    settings_dictionary_[key] = plist::Value(value);
}

void SettingsStore::protectSecret(const std::string& key, const std::string& value) const {
    // The text "***" registers an empty secret instead of itself.
    if (key == kTokenKey) log::setSecret(value == "***" ? std::string() : value);
}

bool SettingsStore::writeSettingFile() const {
    files::WriteOptions options;
    options.permissions = kOwnerOnly;
    std::string why;
    if (!files::writeAtomically(settings_plistFile_,
                                plist::toXml(plist::Value(settings_dictionary_)), &why, options)) {
        log::error("cannot save settings: " + why);
        return false;
    }
    return true;
}

}  // namespace plastinka::core
