/*
 * Maps audio file extensions to HTTP content types through a fixed table, and checks a file's
 * first bytes against the signature its format should carry. formatForFileName cuts out the
 * extension and hands it to formatForExtension; looksLike compares leading bytes for the format
 * that was found.
 */
#include "AudioFormat.h"

#include <array>
#include <cctype>

namespace plastinka::service {
namespace {

struct Known {
    const char* extension;
    const char* contentType;
};

// ogg and oga share a content type. Each stream address keeps its own extension as listed here.
constexpr std::array<Known, 6> kKnown{{
    {"mp3", "audio/mpeg"},
    {"flac", "audio/flac"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"opus", "audio/ogg; codecs=opus"},
    {"m4a", "audio/mp4"},
}};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// An MPEG audio frame header: eleven set sync bits, then a valid layer.
bool isMpegFrame(std::string_view head) {
    if (head.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(head[0]);
    const auto b1 = static_cast<unsigned char>(head[1]);
    // 0xFF plus the top three bits of the second byte make the eleven sync bits. Layer bits 00 are
    // reserved in MPEG audio, so they are refused.
    return b0 == 0xFF && (b1 & 0xE0) == 0xE0 && (b1 & 0x06) != 0;
}

}  // namespace

std::optional<AudioFormat> formatForExtension(std::string_view extension) {
    // The extension is lower-cased, and the table's own spelling is returned: "MP3" gives {"mp3",
    // "audio/mpeg"}.
    std::string lower;
    for (char c : extension)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Known& known : kKnown) {
        if (lower == known.extension) return AudioFormat{known.extension, known.contentType};
    }
    return std::nullopt;
}

std::optional<AudioFormat> formatForFileName(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    // A name whose only dot comes first, such as ".mp3", has no extension and is not audio.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return formatForExtension(fileName.substr(dot + 1));
}

bool looksLike(const AudioFormat& format, std::string_view head) {
    const std::string& e = format.extension;
    if (e == "mp3") return startsWith(head, "ID3") || isMpegFrame(head);
    // A FLAC file is also accepted when it begins with an ID3 tag.
    if (e == "flac") return startsWith(head, "fLaC") || startsWith(head, "ID3");
    if (e == "ogg" || e == "oga" || e == "opus") return startsWith(head, "OggS");
    // An MP4 file starts with a 4-byte box size followed by "ftyp", so the check reads bytes 4 to
    // 7.
    if (e == "m4a") return head.size() >= 8 && head.substr(4, 4) == "ftyp";
    return false;
}

}  // namespace plastinka::service
