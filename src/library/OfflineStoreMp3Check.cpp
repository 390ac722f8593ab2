#include "library/OfflineStoreMp3Check.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace plastinka::inline library {
namespace {

// Enough of the first frame to reach an Info/Xing header and its counts:
// frame header, a CRC, the longest side information, tag, flags, frames,
// bytes.
constexpr std::size_t kFirstFrameProbe = 4 + 2 + 32 + 4 + 4 + 4 + 4;

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::size_t mpegFrameLength(const unsigned char h[4]) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I, 0: reserved
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return 0;  // reserved values, or a free-format bitrate we cannot size
    }
    static constexpr int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 II, III
    };
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const long bitrate = kBitrates[table][bitrateIndex] * 1000L;
    const long rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layer == 3) return std::size_t((12 * bitrate / rate + padding) * 4);
    // Layer III of MPEG-2 and 2.5 carries half as many samples per frame.
    const long factor = (layer == 1 && !mpeg1) ? 72 : 144;
    return std::size_t(factor * bitrate / rate + padding);
}

std::size_t Mp3Check::needed() const {
    switch (stage_) {
        case Stage::Start:
            return 10;  // an ID3v2 header
        case Stage::FirstFrame:
            if (pending_.size() >= 4) {
                const std::size_t length = mpegFrameLength(bytes(pending_));
                if (length > 0) return std::min(length, kFirstFrameProbe);
            }
            return 4;
        case Stage::Frames:
            return 4;
        case Stage::NotJudged:
            return 0;
    }
    return 0;
}

bool Mp3Check::step() {
    const unsigned char* p = bytes(pending_);
    switch (stage_) {
        case Stage::Start:
            if (startsWith(pending_, "ID3")) {
                const std::uint64_t size = (std::uint64_t(p[6] & 0x7F) << 21) |
                                           (std::uint64_t(p[7] & 0x7F) << 14) |
                                           (std::uint64_t(p[8] & 0x7F) << 7) | (p[9] & 0x7F);
                const bool footer = (p[5] & 0x10) != 0;
                next_ += 10 + size + (footer ? 10 : 0);
                pending_.clear();
            }
            // Without a tag the frame starts right here: keep the bytes.
            stage_ = Stage::FirstFrame;
            return true;
        case Stage::FirstFrame: {
            const std::size_t length = pending_.size() >= 4 ? mpegFrameLength(p) : 0;
            if (length == 0) {
                stage_ = Stage::NotJudged;
                return false;
            }
            if (pending_.size() < needed()) return false;
            audioStart_ = next_;
            firstFrameLength_ = length;
            // The Info/Xing header follows the side information, whose size
            // depends on the version and on mono or not; try with and
            // without a CRC.
            const bool mpeg1 = ((p[1] >> 3) & 3) == 3;
            const bool mono = (p[3] >> 6) == 3;
            const std::size_t side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
            for (std::size_t at : {4 + side, 6 + side}) {
                if (at + 16 > pending_.size()) continue;
                if (std::memcmp(p + at, "Xing", 4) != 0 && std::memcmp(p + at, "Info", 4) != 0) {
                    continue;
                }
                const std::uint32_t flags = bigEndian32(p + at + 4);
                std::size_t field = at + 8;
                if (flags & 1) field += 4;  // frame count
                if ((flags & 2) && field + 4 <= pending_.size()) {
                    announcedBytes_ = bigEndian32(p + field);
                }
                break;
            }
            next_ += length;
            frames_ = 1;
            pending_.clear();
            stage_ = Stage::Frames;
            return true;
        }
        case Stage::Frames: {
            const std::size_t length = mpegFrameLength(p);
            if (length == 0) {
                // A trailing tag, or data we do not know: stop judging.
                stage_ = Stage::NotJudged;
                return false;
            }
            next_ += length;
            ++frames_;
            pending_.clear();
            return true;
        }
        case Stage::NotJudged:
            return false;
    }
    return false;
}

void Mp3Check::feed(const char* data, std::size_t length) {
    std::uint64_t at = total_;  // offset of *data
    total_ += length;
    while (stage_ != Stage::NotJudged) {
        if (pending_.size() >= needed()) {
            step();  // decides, or asks for more (needed() grows)
            continue;
        }
        if (length == 0) break;
        if (at < next_) {
            const std::size_t skip = std::size_t(std::min<std::uint64_t>(next_ - at, length));
            data += skip;
            length -= skip;
            at += skip;
            continue;
        }
        const std::size_t take = std::min(needed() - pending_.size(), length);
        pending_.append(data, take);
        data += take;
        length -= take;
        at += take;
    }
}

std::optional<std::string> Mp3Check::problem() const {
    if (total_ == 0) return "the body is empty";
    if (announcedBytes_ && total_ - audioStart_ < *announcedBytes_) {
        return "the body ends after " + std::to_string(total_ - audioStart_) + " of the " +
               std::to_string(*announcedBytes_) + " bytes its MP3 header announces";
    }
    // Bytes that began a frame header (or a tag) and stop before it ends.
    const bool cutHeader = !pending_.empty() && static_cast<unsigned char>(pending_[0]) == 0xFF;
    switch (stage_) {
        case Stage::Start: {
            const std::string_view head(pending_);
            if (cutHeader || head.starts_with("ID3") || std::string_view("ID3").starts_with(head)) {
                return "the body ends before its first MP3 frame";
            }
            return std::nullopt;
        }
        case Stage::FirstFrame:
            if (total_ < next_) return "the body ends inside its ID3 tag";
            if (cutHeader) return "the body ends inside its first MP3 frame";
            return std::nullopt;
        case Stage::Frames:
            if (total_ < next_ || (total_ > next_ && cutHeader)) {
                return "the body ends inside MP3 frame " +
                       std::to_string(frames_ + (total_ > next_));
            }
            return std::nullopt;
        case Stage::NotJudged:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace plastinka::library
