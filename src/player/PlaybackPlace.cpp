/*
 * Converts a PlaybackPlace to and from five text settings through getter and setter functions
 * supplied by the caller. read checks each key on its own and falls back to the struct's defaults
 * when a value is malformed. write stores every field as text.
 */
#include "player/PlaybackPlace.h"

#include <algorithm>
#include <charconv>

#include "library/TrackRecord.h"

namespace plastinka::inline player {

namespace {

constexpr const char* kListModeKey = "place_list_mode";
constexpr const char* kAidKey = "place_aid";
constexpr const char* kPositionKey = "place_position";
constexpr const char* kDurationKey = "place_duration";
constexpr const char* kShuffleKey = "shuffle_mode";
// Longer than any recording: a larger number is not a position.
constexpr std::int64_t kMaxSeconds = 100LL * 24 * 3600;

// Accepts only a whole run of decimal digits within 0..kMaxSeconds. For example, "90" gives 90,
// while "90s", "-5", "" or an overflowing number give nullopt. from_chars must report no error and
// consume up to end.
std::optional<std::int64_t> seconds(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end || value < 0 || value > kMaxSeconds) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

PlaybackPlace PlaybackPlace::read(const Getter& get) {
    PlaybackPlace place;
    // Only the exact text "1" picks Downloaded. An absent key, "0" or anything else gives
    // OwnRecordings.
    place.listMode = get(kListModeKey) == std::optional<std::string>("1") ? ListMode::Downloaded
                                                                          : ListMode::OwnRecordings;
    // Only an aid that may name a file and a record is taken.
    if (auto aid = get(kAidKey); aid && isDecimalText(*aid)) place.aid = *aid;
    place.duration = seconds(get(kDurationKey)).value_or(0);
    place.position = seconds(get(kPositionKey)).value_or(0);
    // Clamps only when a length is known, so position 300 with duration 240 becomes 240. With
    // duration 0 the position is kept as it is.
    if (place.duration > 0) place.position = std::min(place.position, place.duration);
    place.shuffle = get(kShuffleKey) == std::optional<std::string>("1");
    return place;
}

// A negative position or duration is written as 0, which is also what read would make of it.
void PlaybackPlace::write(const Setter& set) const {
    set(kListModeKey, listMode == ListMode::Downloaded ? "1" : "0");
    set(kAidKey, aid.value_or(""));
    set(kPositionKey, std::to_string(std::max<std::int64_t>(position, 0)));
    set(kDurationKey, std::to_string(std::max<std::int64_t>(duration, 0)));
    set(kShuffleKey, shuffle ? "1" : "0");
}

}  // namespace plastinka::player
