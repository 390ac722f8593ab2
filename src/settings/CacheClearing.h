#pragma once

#include <string>
#include <vector>

#include "platform/Files.h"

namespace plastinka {

struct CacheClearing {
    std::vector<std::string> removed;  // names of the entries deleted
    std::vector<std::string> failed;   // names that could not be deleted
};

// Deletes the downloaded recordings: every file directly in `documents` whose
// extension is exactly "mp3" (so "x.MP3" and MP3 files in sub-folders stay),
// then the offline list file. Settings, local playlists and anything else
// stay. A folder is never deleted, whatever its name. An entry that cannot
// be deleted is logged and skipped; the rest is still done.
CacheClearing clearCache(const files::Path& documents, const files::Path& offlineJsonPath);

// Whether clearCache deletes a top-level entry of this name.
bool isCachedRecordingName(const std::string& name);

}  // namespace plastinka
