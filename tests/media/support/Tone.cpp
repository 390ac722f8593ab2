/*
 * Builds test audio and inspects captured audio. sineTone makes 16-bit mono samples, encodeMp3 and
 * encodeWav turn them into file bytes in memory, and readWav parses a WAV file into a WavCapture
 * whose methods measure how long and at what pitch the first channel sounds above a fixed noise
 * floor. Small little-endian helpers write and read the RIFF fields.
 */
#include "support/Tone.h"

#include <lame/lame.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plastinka::testing {

std::vector<std::int16_t> sineTone(double frequency, double seconds, int rate) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Amplitude 12000 stays under the 16-bit limit of 32767 and far above kNoiseFloor; one
        // second at 44100 Hz gives 44100 samples.
        samples[i] = static_cast<std::int16_t>(12000.0 * std::sin(2 * M_PI * frequency * i / rate));
    }
    return samples;
}

std::string encodeMp3(const std::vector<std::int16_t>& samples, int rate, bool tagged) {
    lame_t lame = lame_init();
    lame_set_num_channels(lame, 1);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, tagged ? 1 : 0);
    if (lame_init_params(lame) < 0) throw std::runtime_error("lame_init_params failed");
    std::string out;
    // LAME's worst-case size, 1.25 times the sample count plus 7200 bytes: 44100 samples need
    // 62325.
    std::vector<unsigned char> buffer(samples.size() * 5 / 4 + 7200);
    int n =
        lame_encode_buffer(lame, samples.data(), samples.data(), static_cast<int>(samples.size()),
                           buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) throw std::runtime_error("lame_encode_buffer failed");
    out.append(reinterpret_cast<char*>(buffer.data()), n);
    n = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
    if (n > 0) out.append(reinterpret_cast<char*>(buffer.data()), n);
    // The first frame was left blank for the tag that tells the frame count
    // (and so the length): fill it in, as the lame tool does.
    std::size_t tag = lame_get_lametag_frame(lame, buffer.data(), buffer.size());
    // The tag replaces the first frame only when it fits inside the encoded output.
    if (tagged && tag > 0 && tag <= out.size())
        out.replace(0, tag, reinterpret_cast<char*>(buffer.data()), tag);
    lame_close(lame);
    return out;
}

namespace {
void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}
std::uint32_t get32(const std::string& s, std::size_t at) {
    auto b = [&](std::size_t i) { return std::uint32_t(std::uint8_t(s[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
std::uint32_t get16(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8;
}
}  // namespace

std::string encodeWav(const std::vector<std::int16_t>& samples, int rate) {
    std::string s = "RIFF";
    // Two bytes per sample; the RIFF size adds the 36 header bytes after it, so 44100 samples give
    // 88200 data bytes and a size of 88236.
    std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    put32(s, 36 + data);
    s += "WAVEfmt ";
    put32(s, 16);
    // PCM format 1, one channel, then byte rate rate*2 and block alignment 2 for 16-bit mono.
    put16(s, 1);
    put16(s, 1);
    put32(s, rate);
    put32(s, rate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, data);
    s.append(reinterpret_cast<const char*>(samples.data()), data);
    return s;
}

std::optional<WavCapture> readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shorter than a minimal 44-byte header or without the RIFF and WAVE marks gives nullopt;
    // chunks are walked from offset 12.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE")) {
        return std::nullopt;
    }
    WavCapture capture;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        std::uint32_t size = get32(bytes, at + 4);
        if (id == "fmt ") {
            // The channel count sits 10 bytes past the chunk start (after id, size and format
            // tag), the rate 12 bytes past it.
            capture.channels = static_cast<int>(get16(bytes, at + 10));
            capture.rate = static_cast<int>(get32(bytes, at + 12));
        } else if (id == "data") {
            // A data chunk declaring more than the file holds is cut to the bytes present, and an
            // odd last byte is dropped.
            std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
            capture.samples.resize(available / 2);
            std::memcpy(capture.samples.data(), bytes.data() + at + 8, capture.samples.size() * 2);
            return capture;
        }
        // Chunks are padded to even length, so a 5-byte chunk advances 8+5+1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

namespace {
constexpr int kNoiseFloor = 1500;
}

double WavCapture::audibleSeconds() const {
    if (!channels || !rate) return 0.0;
    std::size_t frames = samples.size() / channels;
    // first starts at frames to mean none found; when no frame, or only one, is loud, first is not
    // below last and the result is 0.
    std::size_t first = frames, last = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (std::abs(samples[i * channels]) > kNoiseFloor) {
            if (first == frames) first = i;
            last = i;
        }
    }
    return first < last ? double(last - first) / rate : 0.0;
}

double WavCapture::frequency() const {
    if (!channels || !rate) return 0.0;
    std::size_t frames = samples.size() / channels;
    std::size_t first = frames, last = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (std::abs(samples[i * channels]) > kNoiseFloor) {
            if (first == frames) first = i;
            last = i;
        }
    }
    if (first >= last) return 0.0;
    int crossings = 0;
    // Counts rises from negative to non-negative; a 440 Hz tone audible for one second gives about
    // 440 crossings, hence about 440 Hz.
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (samples[(i - 1) * channels] < 0 && samples[i * channels] >= 0) ++crossings;
    }
    return crossings / (double(last - first) / rate);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace plastinka::testing
