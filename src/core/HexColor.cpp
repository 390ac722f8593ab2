/*
 * Turns hexadecimal colour text into a Color. colorWithHexString strips every "#", uppercases the
 * rest and picks the component layout by length, then hands each component's digits to
 * colorComponentFrom, which scales them to 0.0–1.0.
 */
#include "core/HexColor.h"

#include <cctype>
#include <string>

namespace plastinka::inline core {

double colorComponentFrom(std::string_view text, std::size_t start, std::size_t length) {
    // A start past the end reads as an empty string instead of throwing.
    std::string digits(text.substr(std::min(start, text.size()), length));
    // Single digits are doubled: "A" becomes "AA", and 170/255 ≈ 0.667.
    if (length != 2) digits += digits;
    // Read leading hexadecimal digits only, the way a hex scanner does.
    unsigned value = 0;
    for (char c : digits) {
        // The first non-hex character ends the value, so "G5" reads as 0.
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::toupper(c) - 'A' + 10);
    }
    return value / 255.0;
}

Color colorWithHexString(std::string_view text) {
    std::string hex;
    hex.reserve(text.size());
    for (char c : text) {
        if (c != '#') hex.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    switch (hex.size()) {
        case 3:
            return {colorComponentFrom(hex, 0, 1), colorComponentFrom(hex, 1, 1),
                    colorComponentFrom(hex, 2, 1), 1.0};
        // Alpha comes first: "8F00" gives alpha 0x88/255 ≈ 0.533 and red 1.0.
        case 4:
            return {colorComponentFrom(hex, 1, 1), colorComponentFrom(hex, 2, 1),
                    colorComponentFrom(hex, 3, 1), colorComponentFrom(hex, 0, 1)};
        case 6:
            return {colorComponentFrom(hex, 0, 2), colorComponentFrom(hex, 2, 2),
                    colorComponentFrom(hex, 4, 2), 1.0};
        case 8:
            return {colorComponentFrom(hex, 2, 2), colorComponentFrom(hex, 4, 2),
                    colorComponentFrom(hex, 6, 2), colorComponentFrom(hex, 0, 2)};
        default:
            return {0.0, 0.0, 0.0, 1.0};
    }
}

}  // namespace plastinka::core
