/*
 * Implements the two body sinks: a memory stream that appends into a string and hands it out
 * through takeData, and a file stream over a POSIX descriptor. The file stream creates its file on
 * open or on the first write, empties it on restart, and keeps the first failing errno as an
 * ErrorRecord, after which open, restart and write answer false.
 */
#include "net/OutputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace plastinka::inline net {

bool MemoryOutputStream::open(std::int64_t expectedLength) {
    // Only a positive length reserves; -1 (unknown) and 0 leave the buffer as it is.
    if (expectedLength > 0) data_.reserve(static_cast<std::size_t>(expectedLength));
    return true;
}

bool MemoryOutputStream::restart() {
    // A fresh buffer: the earlier response's bytes are not kept around.
    std::string().swap(data_);
    return true;
}

bool MemoryOutputStream::write(const char* data, std::size_t length) {
    data_.append(data, length);
    return true;
}

std::string MemoryOutputStream::takeData() { return std::exchange(data_, {}); }

FileOutputStream::FileOutputStream(std::string path) : path_(std::move(path)) {}

FileOutputStream::~FileOutputStream() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileOutputStream::failWithErrno(const char* what) {
    int code = errno;
    // Only the first failure is recorded; later ones answer false but keep the earlier cause.
    if (!error_) {
        error_ =
            ErrorRecord{kPOSIXErrorDomain,
                        code,
                        std::string("Cannot ") + what + " " + path_ + ": " + std::strerror(code),
                        {{"path", path_}}};
    }
    return false;
}

bool FileOutputStream::open(std::int64_t) {
    if (error_) return false;
    if (fd_ >= 0) return true;
    // closed_ tells a closed stream from one never opened, so a finished file is not recreated and
    // truncated.
    if (closed_) {
        errno = EBADF;
        return failWithErrno("reopen");
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0 || failWithErrno("create");
}

bool FileOutputStream::restart() {
    if (error_) return false;
    written_ = 0;
    if (fd_ < 0) return true;  // nothing written yet
    if (::ftruncate(fd_, 0) != 0) return failWithErrno("empty");
    if (::lseek(fd_, 0, SEEK_SET) != 0) return failWithErrno("rewind");
    return true;
}

bool FileOutputStream::write(const char* data, std::size_t length) {
    if (error_) return false;
    if (fd_ < 0 && !open(-1)) return false;
    while (length > 0) {
        // Partial writes loop: of 10 bytes with 4 written, data moves on by 4 and 6 remain; EINTR
        // just retries.
        ssize_t done = ::write(fd_, data, length);
        if (done < 0) {
            if (errno == EINTR) continue;
            return failWithErrno("write to");
        }
        data += done;
        length -= static_cast<std::size_t>(done);
        written_ += static_cast<std::size_t>(done);
    }
    return true;
}

bool FileOutputStream::close() {
    if (fd_ < 0) return !error_;
    // fd_ is cleared first, so the destructor never closes the descriptor again, even when close
    // fails.
    int fd = std::exchange(fd_, -1);
    closed_ = true;
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0) return failWithErrno("finish writing");
    return !error_;
}

}  // namespace plastinka::net
