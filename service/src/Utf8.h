#pragma once

#include <string>
#include <string_view>

namespace plastinka::service {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// Lower-cases ASCII, Latin-1 and Cyrillic letters (Ё included) so that a
// search matches regardless of case. Other characters pass through; the
// input must be valid UTF-8.
std::string foldCase(std::string_view text);

}  // namespace plastinka::service
