#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plastinka::service {

// The audio formats a music folder may hold, named by the file extension the
// stream address carries ("mp3", "flac", "ogg", "opus", "m4a").
struct AudioFormat {
    std::string extension;
    std::string contentType;
};

// The format of a file name, by its extension (any case); none for files
// that are not audio.
std::optional<AudioFormat> formatForFileName(std::string_view fileName);

// The format of a stream address's extension ("flac"); none when unknown.
std::optional<AudioFormat> formatForExtension(std::string_view extension);

// Whether the first bytes of a file look like the format its extension
// claims (so a text file named .mp3 is not served as audio).
bool looksLike(const AudioFormat& format, std::string_view head);

}  // namespace plastinka::service
