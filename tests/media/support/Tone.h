#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plastinka::testing {

// A sine tone, mono, 16-bit.
std::vector<std::int16_t> sineTone(double frequency, double seconds, int rate = 44100);

// The tone as an MP3 file (LAME, 128 kbit/s) or a WAV file, in memory.
// `tagged` fills in the first frame's tag that gives the frame count; without
// it the length must be estimated from the bit rate, as for many real files.
std::string encodeMp3(const std::vector<std::int16_t>& samples, int rate = 44100,
                      bool tagged = true);
std::string encodeWav(const std::vector<std::int16_t>& samples, int rate = 44100);

struct WavCapture {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved

    double seconds() const {
        return rate && channels ? double(samples.size()) / channels / rate : 0.0;
    }
    // Seconds between the first and the last sample louder than the noise
    // floor, on the first channel.
    double audibleSeconds() const;
    // The frequency of the audible part of the first channel, by counting
    // its upward zero crossings.
    double frequency() const;
};

std::optional<WavCapture> readWav(const std::string& path);

void writeFile(const std::string& path, const std::string& bytes);

}  // namespace plastinka::testing
