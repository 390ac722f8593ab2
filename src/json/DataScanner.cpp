/*
 * Implements the DataScanner steps kept out of the header: taking a run of bytes from a set, and
 * describing the scan location for error records. The description gives a line count and a snippet
 * of up to 20 bytes either side, trimmed to whole UTF-8 characters.
 */
#include "json/DataScanner.h"

#include <algorithm>

namespace plastinka::json {

// Returns a view into the scanned data, not a copy. When the first byte is not in `set`, the view
// is empty and the location stays put.
std::string_view DataScanner::scanCharactersFromSet(std::string_view set) {
    std::size_t start = location_;
    while (location_ < data_.size() && set.find(data_[location_]) != std::string_view::npos) {
        ++location_;
    }
    return data_.substr(start, location_ - start);
}

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drops the bytes of a character cut off at either end, so the snippet is
// whole UTF-8 characters.
std::string_view wholeCharacters(std::string_view bytes, bool trimFront, bool trimBack) {
    if (trimFront) {
        while (!bytes.empty() && isContinuation(bytes.front())) bytes.remove_prefix(1);
    }
    if (trimBack && !bytes.empty()) {
        std::size_t i = bytes.size();
        std::size_t back = 0;
        // Walks back over at most three continuation bytes to reach the lead byte. Example: a
        // snippet ending in E2 82 holds two bytes of a three-byte character. The walk stops with
        // back 1 at E2, and since 3 > 2, both bytes are cut.
        while (i > 0 && isContinuation(bytes[i - 1]) && back < 3) {
            --i;
            ++back;
        }
        if (i > 0) {
            auto lead = static_cast<unsigned char>(bytes[i - 1]);
            std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (need > back + 1) bytes = bytes.substr(0, i - 1);
        }
    }
    return bytes;
}

}  // namespace

std::map<std::string, std::string> DataScanner::userInfoForScanLocation() const {
    std::size_t location = std::min(location_, data_.size());
    std::size_t line = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < location; ++i) {
        if (data_[i] == '\n' || data_[i] == '\r') {
            ++line;
            lineStart = i + 1;
        }
    }
    std::size_t before = location >= 20 ? location - 20 : 0;
    std::string_view head =
        wholeCharacters(data_.substr(before, location - before), before > 0, false);
    std::string_view tail = data_.substr(location, 20);
    tail = wholeCharacters(tail, false, location + 20 < data_.size());
    return {
        {"line", std::to_string(line)},
        {"character", std::to_string(location - lineStart)},
        {"location", std::to_string(location)},
        {"snippet", std::string(head) + "!HERE>!" + std::string(tail)},
    };
}

}  // namespace plastinka::json
