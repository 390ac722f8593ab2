/*
 * Moves one element of a vector of JSON values to a new position: it is taken out, then inserted
 * at the target, or appended when the target is past the shortened end.
 */
#include "library/MoveArray.h"

#include <utility>

namespace plastinka::inline library {

void moveObjectFromIndex(std::vector<json::Value>& array, unsigned from, unsigned to) {
    if (from == to || from >= array.size()) return;
    json::Value moved = std::move(array[from]);
    array.erase(array.begin() + from);
    // Example: [A,B,C,D] from 1 to 3 removes B, leaving [A,C,D]. Since 3 is not below 3, B is
    // appended, giving [A,C,D,B].
    if (to < array.size()) {
        array.insert(array.begin() + to, std::move(moved));
    } else {
        array.push_back(std::move(moved));
    }
}

}  // namespace plastinka::library
