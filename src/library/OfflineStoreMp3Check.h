#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plastinka::inline library {

// Watches the bytes of a downloading MP3 go by and tells, at the end,
// whether the body was visibly cut short. A server can announce a length
// that agrees with a truncated body, or send it chunked; the stream itself
// still says how long it is: its first frame may carry an Info/Xing header
// with the stream's byte count, and every frame header gives the frame's
// length, so a body ending inside a frame is incomplete.
//
// It only refuses what is plainly truncated: a body that does not look like
// MPEG audio, or loses frame sync on the way (junk, tags, another format),
// is not judged. Bytes are fed in order, in chunks of any size; nothing but
// a few header bytes is kept.
class Mp3Check {
  public:
    void feed(const char* data, std::size_t length);
    // Forget everything fed so far (a new response begins).
    void reset() { *this = Mp3Check(); }

    // Why the body is incomplete, or none when it looks whole (or cannot be
    // judged). Call after the last byte.
    std::optional<std::string> problem() const;

    std::uint64_t bytesFed() const { return total_; }

  private:
    enum class Stage { Start, FirstFrame, Frames, NotJudged };

    // Parses whatever the buffered bytes at next_ allow; answers false when
    // more bytes are needed.
    bool step();
    // How many bytes at next_ the current stage needs to decide.
    std::size_t needed() const;

    Stage stage_ = Stage::Start;
    std::uint64_t total_ = 0;  // bytes fed
    std::uint64_t next_ = 0;   // offset of the next header to read
    std::string pending_;      // bytes from next_ on, up to needed()
    std::uint64_t audioStart_ = 0;
    std::optional<std::uint64_t> announcedBytes_;  // from an Info/Xing header
    std::size_t firstFrameLength_ = 0;
    std::uint64_t frames_ = 0;
};

// The length in bytes of the MPEG audio frame whose header is these four
// bytes, or 0 when they are not a valid frame header.
std::size_t mpegFrameLength(const unsigned char header[4]);

}  // namespace plastinka::library
