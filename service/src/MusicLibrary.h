#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "AudioFormat.h"
#include "LibraryIndex.h"

namespace plastinka::service {

// What one look at the folder found and did.
struct ScanReport {
    size_t files = 0;      // audio files found
    size_t added = 0;      // became new recordings
    size_t changed = 0;    // re-read into their recordings
    size_t removed = 0;    // gone from the folder, removed from lists and albums
    size_t unchanged = 0;  // same size and time as before: not read again
    size_t skipped = 0;    // unreadable, not audio, outside the folder, or changing
    double seconds = 0;
};

// A folder of music served as one account's recordings. A scan walks the
// folder (following symbolic links only to places inside it, each directory
// once), reads the tags of new and changed files, and brings the account's
// recordings and tag albums in line in batched transactions. Nothing in the
// folder is ever written.
class MusicLibrary {
  public:
    MusicLibrary(Database& db, std::string root, int64_t ownerId);
    ~MusicLibrary();
    MusicLibrary(const MusicLibrary&) = delete;
    MusicLibrary& operator=(const MusicLibrary&) = delete;

    // Scans now, on the calling thread; a second caller waits for the first.
    ScanReport scan();

    // Scans every `seconds` on a thread of its own, and at once after
    // rescanSoon(); stop() (or the destructor) ends it.
    void startPeriodicScans(int seconds);
    void rescanSoon();
    void stop();

    // The file to stream for a recording: an absolute path that is still
    // inside the folder once every link in it is resolved, with its format.
    struct Served {
        std::string path;
        AudioFormat format;
    };
    std::optional<Served> fileFor(int64_t aid);

    const std::string& root() const { return root_; }

  private:
    LibraryIndex index_;
    std::string root_;  // canonical, no trailing slash
    int64_t ownerId_;
    std::mutex scanMutex_;

    std::thread periodic_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool rescanRequested_ = false;
    bool stopping_ = false;
};

}  // namespace plastinka::service
