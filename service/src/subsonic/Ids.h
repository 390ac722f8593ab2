#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plastinka::service::subsonic {

// Every id the API hands out names its kind, so one parameter that may hold
// several kinds (getCoverArt's id, star's id) is never ambiguous:
//   tr-<aid>        a song: the recording's own aid, the same as /audio/<aid>
//   al-<n>          an album (by its tags), kept across rescans and restarts
//   ar-<n>          an artist, likewise
//   pl-<album id>   a playlist: an album of the service's own API
constexpr std::string_view kSong = "tr-";
constexpr std::string_view kAlbum = "al-";
constexpr std::string_view kArtist = "ar-";
constexpr std::string_view kPlaylist = "pl-";

inline std::string makeId(std::string_view kind, int64_t number) {
    return std::string(kind) + std::to_string(number);
}

// The number of an id of this kind; none for anything else.
inline std::optional<int64_t> parseId(std::string_view text, std::string_view kind) {
    if (text.substr(0, kind.size()) != kind) return std::nullopt;
    text.remove_prefix(kind.size());
    if (text.empty() || text.size() > 18 || text[0] == '-' || text[0] == '+') return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

}  // namespace plastinka::service::subsonic
