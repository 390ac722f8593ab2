/*
 * Maps a recording's aid to its mp3 file in the documents folder and tests whether that file
 * exists.
 */
#include "library/TrackFile.h"

#include <string>

#include "library/TrackRecord.h"

namespace plastinka::inline library {

std::optional<files::Path> trackFilePath(const files::Path& documents, std::string_view aid) {
    // For example "12" gives documents/12.mp3, while "../x" gives no path at all.
    if (!isDecimalText(aid)) return std::nullopt;
    return documents / (std::string(aid) + ".mp3");
}

bool isTrackFileThere(const files::Path& documents, std::string_view aid) {
    const auto path = trackFilePath(documents, aid);
    return path && files::exists(*path);
}

}  // namespace plastinka::library
