#pragma once

#include <string>

namespace plastinka::inline net {

// Resolves `reference` against the absolute address `base` as a relative
// reference (RFC 3986, section 5.2): "" gives the base itself (query
// included, fragment dropped); "audio.get?uid=1" against ".../method/" gives
// ".../method/audio.get?uid=1"; an absolute reference stands for itself.
std::string resolveURL(const std::string& base, const std::string& reference);

}  // namespace plastinka::net
