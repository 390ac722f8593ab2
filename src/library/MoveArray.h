#pragma once

#include <vector>

#include "json/Value.h"

namespace plastinka::inline library {

// The array operation behind reordering a list: moves array[from] to `to`,
// taken out and then inserted at `to` when `to` is below the shortened count,
// else appended. Nothing when from == to or `from` is outside the array.
void moveObjectFromIndex(std::vector<json::Value>& array, unsigned from, unsigned to);

}  // namespace plastinka::library
