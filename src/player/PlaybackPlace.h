#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ListMode.h"

namespace plastinka::inline player {

// Where the user left off, kept in the settings file so that the next start
// takes up the same place: the list the track was chosen in (0, the user's
// recordings, or 1, the downloaded ones), the track's aid, the position in
// it and its length (whole seconds), and whether shuffle was on.
struct PlaybackPlace {
    ListMode listMode = ListMode::OwnRecordings;  // own or downloaded only
    std::optional<std::string> aid;
    std::int64_t position = 0;
    std::int64_t duration = 0;
    bool shuffle = false;

    using Getter = std::function<std::optional<std::string>(const std::string& key)>;
    using Setter = std::function<void(const std::string& key, const std::string& value)>;

    // Reads the kept place. The file is the user's and may hold anything:
    // a value that is not what this writes counts as absent (list 0, no
    // aid, position 0, shuffle off), and a position beyond the length is
    // the length.
    static PlaybackPlace read(const Getter& get);
    // Stores every value (an absent aid as an empty text).
    void write(const Setter& set) const;

    bool operator==(const PlaybackPlace&) const = default;
};

}  // namespace plastinka::player
