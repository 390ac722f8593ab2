#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File-system operations of the program. Every failure is reported with a
// message that names the path and the reason; nothing here throws.
namespace plastinka::inline platform::files {

using Path = std::filesystem::path;

struct WriteOptions {
    // Permission bits of the new file (the final file, not only the
    // temporary one); default: 0644 less the process umask.
    std::optional<std::filesystem::perms> permissions;
    // Called after the temporary file is complete and synced, right before
    // it replaces the target. Tests use it to stand in for a crash.
    std::function<void(const Path& temporary)> beforeRename;
};

// Replaces `path` with `bytes` so that a reader, or a crash at any moment,
// sees either the whole old file or the whole new one: the bytes go to a
// temporary file in the same folder, which is synced, renamed over the
// target, and the folder is synced. On failure the old file is untouched,
// the temporary file is removed and `error` (if given) says why.
bool writeAtomically(const Path& path, std::string_view bytes, std::string* error = nullptr,
                     const WriteOptions& options = {});

// The whole content of a regular file, or nothing (with `error` set) when it
// cannot be read.
std::optional<std::string> readAll(const Path& path, std::string* error = nullptr);

bool exists(const Path& path);
bool isDirectory(const Path& path);

// Removes a file, or a folder with everything in it. Removing what does not
// exist succeeds.
bool remove(const Path& path, std::string* error = nullptr);

// Renames, replacing an existing target.
bool rename(const Path& from, const Path& to, std::string* error = nullptr);

// Creates the folder and its parents; an existing folder is fine.
bool makeDirectories(const Path& path, std::string* error = nullptr);

// Names of the entries of a folder (not recursive), sorted; empty when the
// folder cannot be read.
std::vector<std::string> list(const Path& folder);

// Every path below `folder` at any depth, relative to it ("a", "a/b.mp3"),
// sorted; empty when the folder cannot be read.
std::vector<std::string> subpaths(const Path& folder);

// Size in bytes of a regular file.
std::optional<std::uint64_t> fileSize(const Path& path);

// Total size of the regular files below a folder, at any depth.
std::uint64_t totalSize(const Path& folder);

// Bytes available to this user on the file system that holds `path`.
std::optional<std::uint64_t> freeSpace(const Path& path);

// The program's documents folder: $PLASTINKA_HOME, else $XDG_DATA_HOME/plastinka,
// else ~/.local/share/plastinka. Created (with parents) when missing.
// Returns nothing, with `error` naming the path and the reason, when it cannot be created.
std::optional<Path> documentsDirectory(std::string* error = nullptr);

// The same choice without touching the disk.
Path documentsDirectoryPath();

// The program's folder in the user's cache directory: $XDG_CACHE_HOME/plastinka,
// else ~/.cache/plastinka. Not created here. What lives there can be rebuilt,
// so it never counts as the user's documents.
Path cacheDirectoryPath();

// "NAME.unreadable-<UTC time>" beside `path`: where an unreadable file is
// moved so that nothing is lost when it is replaced. Returns the new path, or
// nothing when the rename failed (with `error`).
std::optional<Path> moveAside(const Path& path, std::string* error = nullptr);

// Removes what writeAtomically left in `folder` when its process died before
// the rename: hidden ".NAME.tmp-PID-…" files whose process no longer runs (a
// running writer's file is left alone). Answers how many went.
int removeAbandonedTemporaries(const Path& folder);

}  // namespace plastinka::platform::files
