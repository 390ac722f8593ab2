/*
 * Converts between rational media times and seconds, turning bad input into an invalid time.
 */
#include "platform/media/MediaTime.h"

#include <cmath>
#include <limits>

namespace plastinka::inline platform::inline media {

double MediaTime::seconds() const {
    if (!isValid()) return 0.0;
    return static_cast<double>(value) / static_cast<double>(timescale);
}

MediaTime MediaTime::make(std::int64_t value, std::int32_t timescale) {
    if (timescale <= 0) return invalid();
    return MediaTime{value, timescale, kValid, 0};
}

MediaTime MediaTime::makeWithSeconds(double seconds, std::int32_t timescale) {
    if (timescale <= 0 || !std::isfinite(seconds)) return invalid();
    // For example, 1.5 seconds at timescale 600 rounds to 900. A product at or beyond the int64
    // limit gives an invalid time instead of overflowing the cast.
    double scaled = std::round(seconds * timescale);
    constexpr double kLimit = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    if (std::fabs(scaled) >= kLimit) return invalid();
    return make(static_cast<std::int64_t>(scaled), timescale);
}

}  // namespace plastinka::platform::media
