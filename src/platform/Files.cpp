/*
 * Carries out the declared file operations with POSIX calls and std::filesystem, turning each
 * failure into a message "<what> <path>: <reason>" through fail() instead of an exception.
 * writeAtomically() writes to a hidden temporary file beside the target, syncs it and renames it
 * over the target. The temporary file's name carries the writer's process id, from
 * temporaryName(). removeAbandonedTemporaries() reads that id back to clear files whose writer
 * died. The folder walks stop quietly at their first error.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/Log.h"

namespace plastinka::inline platform::files {
namespace fs = std::filesystem;
namespace {

void fail(std::string* error, const std::string& what, const Path& path, const std::string& why) {
    if (error) *error = what + " " + path.string() + ": " + why;
}

std::string errnoText(int code) { return std::strerror(code); }

// Writes all of `bytes` to `fd`, retrying short writes and interruptions.
bool writeFully(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool syncFolder(const Path& folder) {
    // A path without a parent stands for the current folder. O_DIRECTORY makes the open fail for
    // anything that is not a folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string temporaryName(const Path& path) {
    // The generator is seeded once per thread. With the process id, the random suffix keeps two
    // writers of the same file from choosing one name.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::ostringstream name;
    name << "." << path.filename().string() << ".tmp-" << ::getpid() << "-" << std::hex << random();
    return name.str();
}

mode_t currentUmask() {
    // umask() can only be read by setting it, so the mask is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

bool writeAtomically(const Path& path, std::string_view bytes, std::string* error,
                     const WriteOptions& options) {
    const Path folder = path.has_parent_path() ? path.parent_path() : Path(".");
    const Path temporary = folder / temporaryName(path);
    // Example: permissions 0640 give mode 0640. With no permissions and a umask of 022, 0666 &
    // ~022 gives 0644.
    const mode_t mode = options.permissions ? static_cast<mode_t>(*options.permissions) & 07777
                                            : static_cast<mode_t>(0666 & ~currentUmask());

    // O_EXCL makes creation fail rather than reuse a file of the same name. The file starts as
    // 0600, open to no one else until fchmod sets the final mode.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(error, "cannot create", temporary, errnoText(errno));
        return false;
    }
    // errno is saved before close() and unlink() can change it, so the message names the failing
    // step's cause.
    auto abandon = [&](const std::string& what) {
        int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(error, what, path, errnoText(code));
        return false;
    };
    if (!writeFully(fd, bytes)) return abandon("cannot write");
    // fchmod after creation so that the umask cannot widen or narrow what was asked for.
    if (::fchmod(fd, mode) != 0) return abandon("cannot set permissions of");
    if (::fsync(fd) != 0) return abandon("cannot sync");
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        fail(error, "cannot close", path, errnoText(errno));
        return false;
    }
    if (options.beforeRename) options.beforeRename(temporary);
    // The temporary file lies in the target's folder, so rename stays on one file system and
    // replaces the target in one step.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        fail(error, "cannot replace", path, errnoText(code));
        return false;
    }
    // The rename is durable only once the folder itself is synced.
    syncFolder(folder);
    return true;
}

std::optional<std::string> readAll(const Path& path, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        fail(error, "cannot read", path, ec ? ec.message() : "not a regular file");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "cannot open", path, errnoText(errno));
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        fail(error, "cannot read", path, errnoText(errno));
        return std::nullopt;
    }
    return std::move(content).str();
}

bool exists(const Path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isDirectory(const Path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool remove(const Path& path, std::string* error) {
    std::error_code ec;
    // remove_all treats a missing path as nothing to remove rather than as an error, so removing
    // nothing succeeds.
    fs::remove_all(path, ec);
    if (ec) {
        fail(error, "cannot remove", path, ec.message());
        return false;
    }
    return true;
}

bool rename(const Path& from, const Path& to, std::string* error) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        fail(error, "cannot rename", from, ec.message() + " (to " + to.string() + ")");
        return false;
    }
    return true;
}

bool makeDirectories(const Path& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // create_directories succeeds without creating anything when the path already exists, so a
    // regular file at `path` is caught only by the is_directory check.
    if (ec || !fs::is_directory(path)) {
        fail(error, "cannot create folder", path, ec ? ec.message() : "a file is in the way");
        return false;
    }
    return true;
}

std::vector<std::string> list(const Path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the loop quietly, so a folder that fails midway gives the names read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> subpaths(const Path& folder) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        paths.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::optional<std::uint64_t> fileSize(const Path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

std::uint64_t totalSize(const Path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            auto size = it->file_size(sizeError);
            if (!sizeError) total += size;
        }
    }
    return total;
}

std::optional<std::uint64_t> freeSpace(const Path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

Path documentsDirectoryPath() {
    // An empty variable counts as unset. Without HOME, the folder is taken relative to the current
    // folder.
    if (const char* home = std::getenv("PLASTINKA_HOME"); home && *home) return Path(home);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return Path(data) / "plastinka";
    }
    const char* user = std::getenv("HOME");
    return Path(user && *user ? user : ".") / ".local" / "share" / "plastinka";
}

Path cacheDirectoryPath() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
        return Path(cache) / "plastinka";
    }
    const char* user = std::getenv("HOME");
    return Path(user && *user ? user : ".") / ".cache" / "plastinka";
}

std::optional<Path> documentsDirectory(std::string* error) {
    Path path = documentsDirectoryPath();
    std::string why;
    if (!makeDirectories(path, &why)) {
        if (error) *error = "cannot use the documents folder: " + why;
        return std::nullopt;
    }
    return path;
}

int removeAbandonedTemporaries(const Path& folder) {
    int removed = 0;
    for (const std::string& name : list(folder)) {
        // ".NAME.tmp-PID-HEX", as temporaryName() makes them.
        const auto marker = name.rfind(".tmp-");
        // The name must begin with "." and hold ".tmp-" with at least one character between that
        // dot and it.
        if (name.size() < 2 || name[0] != '.' || marker == std::string::npos || marker < 2) {
            continue;
        }
        // The process id runs from after ".tmp-" to the next "-". At most nine digits are
        // accepted, so stol cannot overflow and the value fits a pid_t.
        const auto dash = name.find('-', marker + 5);
        const std::string pidText = name.substr(marker + 5, dash - (marker + 5));
        if (dash == std::string::npos || pidText.empty() || pidText.size() > 9 ||
            !std::all_of(pidText.begin(), pidText.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(pidText));
        // kill with signal 0 only probes the process: success or EPERM means it still runs, so
        // only ESRCH proves the writer gone. This process's own files are kept because it may be
        // writing them. A file whose id now belongs to another process is kept too.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::string error;
        if (remove(folder / name, &error)) {
            log::info("removed " + (folder / name).string() +
                      ", left by a write that was cut short");
            ++removed;
        } else {
            log::warning(error);
        }
    }
    return removed;
}

std::optional<Path> moveAside(const Path& path, std::string* error) {
    // The stamp is UTC in the form YYYYMMDDTHHMMSSZ, the same whatever the local time zone.
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    Path aside = path;
    aside += std::string(".unreadable-") + stamp;
    // Two failures within the same second must not overwrite each other.
    for (int n = 1; files::exists(aside); ++n) {
        aside = path;
        aside += std::string(".unreadable-") + stamp + "-" + std::to_string(n);
    }
    if (!files::rename(path, aside, error)) return std::nullopt;
    return aside;
}

}  // namespace plastinka::platform::files
