#pragma once

#include <cstddef>
#include <string_view>

namespace plastinka::inline core {

// A colour with components from 0.0 to 1.0.
struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    bool operator==(const Color&) const = default;
};

// Parses "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB" (every "#" is ignored,
// case does not matter; alpha comes first). Any other length gives opaque
// black. Characters that are not hexadecimal digits end a component's
// digits, so "#GG0000" reads its red as 0.
Color colorWithHexString(std::string_view text);

// One component: `length` characters of `text` from `start`, a single digit
// doubled ("A" reads as "AA"), read as hexadecimal and divided by 255.
double colorComponentFrom(std::string_view text, std::size_t start, std::size_t length);

}  // namespace plastinka::core
