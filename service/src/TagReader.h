#pragma once

#include <optional>
#include <string>

#include "AudioFormat.h"

namespace plastinka::service {

// What the service shows of a music file: always a non-empty artist and
// title (from the tags, else from a "Artist - Title" file name, else the
// file name and "Unknown artist"), the album tag (may be empty), disc and
// track numbers (0 when absent) and the length in whole seconds.
struct TrackTags {
    std::string artist;
    std::string title;
    std::string album;
    int disc = 0;
    int track = 0;
    int duration = 0;
    std::string albumArtist;  // may be empty
    std::string genre;        // may be empty
    int year = 0;
    int bitrate = 0;  // kbit/s, 0 when unknown
};

// Reads a file's tags; none when the file cannot be read as audio of its
// format. Every text is valid UTF-8 and at most a few hundred bytes.
std::optional<TrackTags> readTrackTags(const std::string& path, const AudioFormat& format);

// Makes any bytes valid UTF-8: valid text passes unchanged, anything else is
// read as Windows-1251 (the usual encoding of older Russian file names and
// tags). Control characters become spaces.
std::string toUtf8(std::string_view bytes);

// Artist and title from a file name without its extension: "A - T" splits at
// the first " - "; otherwise the whole name is the title.
std::pair<std::string, std::string> artistAndTitleFromName(const std::string& stem);

}  // namespace plastinka::service
