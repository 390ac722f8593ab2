#include "settings/CacheClearing.h"

#include <sys/stat.h>

#include "platform/Log.h"

namespace plastinka {

namespace {

// Deletes one file (or link); a missing entry is nothing to do and a folder
// is left alone, so a mistaken name can never take a whole tree with it.
void removeFile(const files::Path& path, CacheClearing& result) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return;
    std::string name = path.filename().string();
    if (S_ISDIR(info.st_mode)) {
        log::warning("clear cache: " + path.string() + " is a folder, left alone");
        return;
    }
    std::string why;
    if (files::remove(path, &why)) {
        result.removed.push_back(name);
    } else {
        log::warning("clear cache: " + why);
        result.failed.push_back(name);
    }
}

}  // namespace

bool isCachedRecordingName(const std::string& name) {
    // The extension as the file system sees it: ".mp3" alone is a hidden file
    // without one.
    return files::Path(name).extension() == ".mp3";
}

CacheClearing clearCache(const files::Path& documents, const files::Path& offlineJsonPath) {
    CacheClearing result;
    for (const auto& name : files::list(documents)) {
        if (isCachedRecordingName(name)) removeFile(documents / name, result);
    }
    removeFile(offlineJsonPath, result);
    return result;
}

}  // namespace plastinka
