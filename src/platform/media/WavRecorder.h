#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace plastinka::inline platform::inline media {

// Writes 16-bit little-endian PCM into a WAV file as it is played. The header
// is brought up to date after every block, so the file is complete and
// readable at any moment, also when the program ends abruptly.
class WavRecorder {
  public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    // Creates (or empties) the file; `error` says why when it cannot.
    WavRecorder(const std::string& path, std::string* error);
    ~WavRecorder();

    bool isOpen() const { return fd_ >= 0; }
    void append(const std::uint8_t* data, std::size_t size);
    std::uint64_t dataBytes() const;

    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

  private:
    bool writeHeader();

    mutable std::mutex mutex_;
    std::string path_;
    int fd_ = -1;
    std::uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

}  // namespace plastinka::platform::media
