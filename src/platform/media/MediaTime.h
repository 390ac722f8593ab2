#pragma once

#include <cstdint>

namespace plastinka::inline platform::inline media {

// A point or span of media time as a rational number value/timescale seconds,
// with flags. Only a time whose valid flag (bit 0) is set counts; any other
// time reads as 0 seconds.
struct MediaTime {
    static constexpr std::uint32_t kValid = 1u;

    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::uint32_t flags = 0;
    std::int64_t epoch = 0;

    bool isValid() const { return (flags & kValid) != 0 && timescale > 0; }

    // The time in seconds; 0 when the time is not valid.
    double seconds() const;

    // value/timescale seconds; an invalid time when timescale is not positive.
    static MediaTime make(std::int64_t value, std::int32_t timescale);

    // The nearest time to `seconds` at `timescale`; invalid when the seconds
    // are not finite or the timescale is not positive.
    static MediaTime makeWithSeconds(double seconds, std::int32_t timescale);

    static MediaTime invalid() { return MediaTime{}; }
};

}  // namespace plastinka::platform::media
