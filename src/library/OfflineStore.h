#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/Value.h"
#include "platform/Files.h"

namespace plastinka::inline core {
struct Shared;
struct Services;
}  // namespace plastinka::core
namespace plastinka::inline platform {
struct ErrorRecord;
}  // namespace plastinka::platform

namespace plastinka::inline library {

// The downloaded recordings: `<aid>.mp3` files in the documents folder and
// the list of their track records in offline.json, plus the downloads in
// progress (`Shared::downloads` / `Shared::downloadsStatus`, keyed by url).
//
// File rules kept here and nowhere else:
// - an MP3 file appears only complete, byte for byte what the server sent,
//   in one atomic step (temporary file in the same folder, synced, renamed);
// - offline.json is read whole before each change and rewritten whole and
//   atomically; a file that does not parse is first renamed aside
//   ("offline.json.unreadable-<UTC>") so its entries are never lost;
// - only decimal aids become file names; any other aid is refused with a log
//   line and nothing is written.
//
// Main thread only. Progress from the network thread is handed to the main
// queue and applied there, only while its url is still downloading.
class OfflineStore {
  public:
    OfflineStore(Shared& shared, const Services& services);
    ~OfflineStore();

    // Starts downloading the record's "url" into `<aid>.mp3`: shows
    // "Загружаем трек...", enters the url in both download tables, tells the
    // lists and starts the transfer. Answers false and does nothing else when
    // the aid is not decimal, the record has no url, or the url is already
    // downloading.
    bool startTrackDownload(const json::Value& record);

    // Appends the record to offline.json (duplicates allowed). Leaves the
    // list as read (before the append) in `Shared::audioOfflineJSON`.
    // Answers false, with the reason logged, when the file could not be written.
    bool appendOfflineTrack(const json::Value& record);

    // Removes the first record whose aid text is `aid` from offline.json and
    // rewrites it (unchanged in content when none matches). The MP3 file is
    // left alone: the caller deletes it (removeTrackFile).
    bool removeOfflineTrack(std::string_view aid);

    // Reads offline.json for display into `Shared::audioOfflineJSON` and
    // answers it: none when the file is missing, does not parse (both logged
    // with the reader's error) or is not a list. The file is left as it is.
    std::optional<json::Value> readOfflineList();

    // Whether `<aid>.mp3` exists: the one rule of "downloaded", whatever
    // offline.json holds.
    bool isDownloaded(std::string_view aid) const;

    // documentsDirectory/<aid>.mp3, or none (logged) for an aid that is not a
    // plain decimal number.
    std::optional<files::Path> mp3Path(std::string_view aid) const;

    // Deletes `<aid>.mp3`; errors are logged and otherwise ignored.
    void removeTrackFile(std::string_view aid);

    // What clearCache did, by entry name.
    struct CacheClearing {
        std::vector<std::string> removed;  // names of the entries deleted
        std::vector<std::string> failed;   // names that could not be deleted
    };

    // Deletes the downloaded recordings: every file directly in the documents
    // folder whose extension is exactly "mp3" (so "x.MP3" and MP3 files in
    // sub-folders stay), then offline.json, and leaves an empty list in
    // `Shared::audioOfflineJSON`. Settings, local playlists and anything else
    // stay. A folder is never deleted, whatever its name. An entry that
    // cannot be deleted is logged and skipped; the rest is still done.
    CacheClearing clearCache();

    // Whole percentage of `received` of `expected` bytes, computed in single
    // precision with the fraction dropped; 0 when the length is unknown
    // (expected <= 0), never negative, never above 100.
    static int percentage(std::int64_t received, std::int64_t expected);

    // What changed in the downloads: one started, or one ended (its file
    // kept and listed, or not).
    struct DownloadChange {
        enum class Kind { Started, Finished };
        Kind kind = Kind::Started;
        json::Value record;
        bool kept = false;  // Finished only
    };
    // The store announces its changes here; it knows no screen. Called after
    // a download starts and after it ends, with both download tables and
    // offline.json already changed, so the lists showing download states can
    // redraw their rows and the downloads screen its list.
    void setDownloadsChangedObserver(std::function<void(const DownloadChange&)> observer);

    // Called when a running download moves on by a whole percent, with
    // `Shared::downloadsStatus` already holding it.
    void setProgressObserver(std::function<void()> observer);

    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plastinka::library
