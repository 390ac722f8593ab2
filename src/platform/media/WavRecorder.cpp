/*
 * Streams PCM into a WAV file. The constructor writes a 44-byte header with zero sizes. Each
 * append writes its block after the data already on disk, then rewrites the header with the new
 * length. All writes are positioned writes. Once a write fails or the size limit is reached, later
 * appends do nothing.
 */
#include "platform/media/WavRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/Log.h"

namespace plastinka::inline platform::inline media {
namespace {

// Little-endian, as WAV requires: put16(p, 0x1234) stores 0x34 then 0x12.
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

// pwrite may write less than asked or be interrupted; the loop resumes at the advanced offset
// until every byte is out, and gives up on any other error.
bool writeFully(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

constexpr std::size_t kHeaderSize = 44;
// A WAV file's sizes are 32-bit; recording stops short of that.
constexpr std::uint64_t kMaxData = 0xffffffffull - kHeaderSize;

}  // namespace

WavRecorder::WavRecorder(const std::string& path, std::string* error) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return;
    }
    if (!writeHeader()) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd_);
        // Left at -1, isOpen() reports false and append() ignores every block.
        fd_ = -1;
    }
}

WavRecorder::~WavRecorder() {
    if (fd_ >= 0) ::close(fd_);
}

bool WavRecorder::writeHeader() {
    std::array<std::uint8_t, kHeaderSize> h{};
    const std::uint32_t blockAlign = kChannels * 2;
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: it is the 36 remaining header bytes plus the
    // data.
    put32(h.data() + 4, static_cast<std::uint32_t>(36 + dataBytes_));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 1);  // PCM
    put16(h.data() + 22, kChannels);
    put32(h.data() + 24, kRate);
    // Bytes per second: 44100 frames of 4 bytes (2 channels of 16 bits) make 176400.
    put32(h.data() + 28, kRate * blockAlign);
    put16(h.data() + 32, blockAlign);
    put16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, static_cast<std::uint32_t>(dataBytes_));
    return writeFully(fd_, h.data(), h.size(), 0);
}

void WavRecorder::append(const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || failed_ || size == 0) return;
    // failed_ stays set, so once the file is full, no later block is written either.
    if (dataBytes_ + size > kMaxData) {
        failed_ = true;
        log::warning("WAV capture " + path_ + " is full (4 GB); the rest is not recorded");
        return;
    }
    if (!writeFully(fd_, data, size, static_cast<off_t>(kHeaderSize + dataBytes_))) {
        failed_ = true;
        log::error("WAV capture " + path_ + ": write failed: " + std::strerror(errno));
        return;
    }
    // Counted before the header rewrite, so the header includes the block just written.
    dataBytes_ += size;
    if (!writeHeader()) {
        failed_ = true;
        log::error("WAV capture " + path_ + ": header update failed: " + std::strerror(errno));
    }
}

std::uint64_t WavRecorder::dataBytes() const {
    std::lock_guard lock(mutex_);
    return dataBytes_;
}

}  // namespace plastinka::platform::media
