#pragma once

#include <optional>

#include "json/Value.h"

namespace plastinka::inline library {

// The track records of an audio.search answer: the "response" list without
// its first element (the service puts the number of matches there), keeping
// only the entries that are records (dictionaries). An answer that is not
// JSON, holds no "response" (an "error" answer) or whose "response" is not a
// list gives an empty list.
json::Value searchResults(const std::optional<json::Value>& answer);

}  // namespace plastinka::library
