#pragma once

#include <string>
#include <string_view>

namespace plastinka::service {

// Appends text as a quoted JSON string. Control characters are escaped and
// malformed UTF-8 bytes become U+FFFD, so the output is always valid JSON.
// Used on the hot path of the track lists, where building a DOM first would
// cost more than the answer itself.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace plastinka::service
