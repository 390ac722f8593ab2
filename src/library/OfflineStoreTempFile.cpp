#include "library/OfflineStoreTempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Log.h"

namespace plastinka::inline library {
namespace {

constexpr const char* kPartMarker = ".mp3.part-";

}  // namespace

DownloadTempFile::DownloadTempFile(files::Path folder, std::string aid)
    : folder_(std::move(folder)), aid_(std::move(aid)) {}

// A file that was never committed goes with its stream: the stream lives as
// long as its operation, so a cancelled download cleans up after itself once
// the network thread lets go of it.
DownloadTempFile::~DownloadTempFile() { discard(); }

bool DownloadTempFile::fail(int code, const std::string& what) {
    std::lock_guard guard(lock_);
    if (!error_) {
        const std::string path = path_.empty() ? folder_.string() : path_.string();
        error_ = ErrorRecord{kPOSIXErrorDomain,
                             code,
                             "Cannot " + what + " " + path + ": " + std::strerror(code),
                             {{"path", path}}};
    }
    return false;
}

std::optional<ErrorRecord> DownloadTempFile::streamError() const {
    std::lock_guard guard(lock_);
    return error_;
}

bool DownloadTempFile::open(std::int64_t) {
    if (streamError()) return false;
    if (fd_ >= 0) return true;
    std::string name = (folder_ / ("." + aid_ + kPartMarker + "XXXXXX")).string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return fail(errno, "create a file in");
    path_ = name;
    // mkostemp makes the file private; a recording is an ordinary file.
    ::fchmod(fd_, 0644);
    return true;
}

bool DownloadTempFile::restart() {
    if (streamError()) return false;
    written_ = 0;
    {
        std::lock_guard guard(lock_);
        check_.reset();
    }
    if (fd_ < 0) return true;
    if (::ftruncate(fd_, 0) != 0) return fail(errno, "empty");
    if (::lseek(fd_, 0, SEEK_SET) != 0) return fail(errno, "rewind");
    return true;
}

bool DownloadTempFile::write(const char* data, std::size_t length) {
    if (streamError()) return false;
    if (fd_ < 0 && !open(-1)) return false;
    {
        std::lock_guard guard(lock_);
        check_.feed(data, length);
    }
    while (length > 0) {
        ssize_t done = ::write(fd_, data, length);
        if (done < 0) {
            if (errno == EINTR) continue;
            return fail(errno, "write to");
        }
        data += done;
        length -= static_cast<std::size_t>(done);
        written_ += static_cast<std::size_t>(done);
    }
    return true;
}

bool DownloadTempFile::close() {
    if (fd_ < 0) return !streamError();
    int fd = std::exchange(fd_, -1);
    // The data must be on the disk before the rename makes it the recording,
    // or a crash could leave a complete name over incomplete content.
    bool synced = ::fsync(fd) == 0;
    int syncError = errno;
    bool closed = ::close(fd) == 0;
    if (!synced) return fail(syncError, "write to");
    if (!closed) return fail(errno, "finish writing");
    return !streamError();
}

std::optional<std::string> DownloadTempFile::incompleteBody() const {
    std::lock_guard guard(lock_);
    return check_.problem();
}

bool DownloadTempFile::commit(const files::Path& target, std::string* error) {
    if (fd_ >= 0 && !close()) {
        if (error) *error = streamError()->description;
        discard();
        return false;
    }
    if (path_.empty()) {
        // Nothing arrived at all: keep an empty recording out of the folder.
        if (error) *error = "Cannot save " + target.string() + ": nothing was received";
        return false;
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        int code = errno;
        if (error) *error = "Cannot save " + target.string() + ": " + std::strerror(code);
        discard();
        return false;
    }
    path_.clear();
    // The folder is synced by the offline list's rewrite that follows, which
    // makes this rename durable too; syncing it here as well would only add
    // a wait on the main thread.
    return true;
}

void DownloadTempFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

bool DownloadTempFile::isTemporaryName(const std::string& name) {
    return name.size() > 1 && name[0] == '.' && name.find(kPartMarker) != std::string::npos;
}

void DownloadTempFile::removeStaleTemporaries(const files::Path& folder) {
    for (const std::string& name : files::list(folder)) {
        if (!isTemporaryName(name)) continue;
        std::string error;
        if (files::remove(folder / name, &error)) {
            log::info("removed the unfinished download " + (folder / name).string());
        } else {
            log::warning(error);
        }
    }
}

}  // namespace plastinka::library
