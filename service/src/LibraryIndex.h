#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Database.h"
#include "TagReader.h"

namespace plastinka::service {

// A music file as last seen in the folder: its path relative to the folder,
// size and modification time (nanoseconds), format and tags.
struct LibraryFile {
    std::string path;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    std::string extension;
    TrackTags tags;
};

// What the database remembers of a file it has imported.
struct KnownFile {
    int64_t aid = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
};

// The tables that tie an account's recordings to the files of a music folder
// (library_files) and its tag albums to the service's albums
// (library_albums). A recording keeps its aid for as long as its path stays:
// a changed file is re-read into the same aid.
class LibraryIndex {
  public:
    // The tables are made by the store's schema.
    explicit LibraryIndex(Database& db);

    // Every imported file, by relative path.
    std::unordered_map<std::string, KnownFile> knownFiles();

    // In one transaction: adds the new files as recordings at the end of the
    // owner's list (in the order given), re-reads the changed ones into their
    // aids, and removes the recordings of files that are gone.
    struct Changes {
        std::vector<LibraryFile> added;
        std::vector<std::pair<int64_t, LibraryFile>> changed;  // aid, file
        std::vector<std::string> removedPaths;
    };
    void apply(int64_t ownerId, const Changes& changes);

    // The relative path and extension of a recording's file; none for a
    // recording that is not from the folder (or no longer exists).
    struct Served {
        std::string path;
        std::string extension;
    };
    std::optional<Served> fileOf(int64_t aid);

  private:
    Database& db_;
};

}  // namespace plastinka::service
