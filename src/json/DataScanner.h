#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace plastinka::json {

// A cursor over UTF-8 bytes with the small steps the scanning reader is made
// of. The bytes are not copied: they must outlive the scanner.
class DataScanner {
  public:
    explicit DataScanner(std::string_view data = {}) : data_(data) {}

    void setData(std::string_view data) {
        data_ = data;
        location_ = 0;
    }
    std::string_view data() const { return data_; }

    std::size_t scanLocation() const { return location_; }
    void setScanLocation(std::size_t location) { location_ = location; }
    bool isAtEnd() const { return location_ >= data_.size(); }
    // The byte at the scan location, or 0 at the end.
    unsigned char currentCharacter() const {
        return isAtEnd() ? 0 : static_cast<unsigned char>(data_[location_]);
    }

    // Moves past `c` when it is at the scan location.
    bool scanCharacter(char c) {
        if (!isAtEnd() && data_[location_] == c) {
            ++location_;
            return true;
        }
        return false;
    }
    // Moves past `text` when it is at the scan location.
    bool scanText(std::string_view text) {
        if (data_.substr(location_, text.size()) == text) {
            location_ += text.size();
            return true;
        }
        return false;
    }
    // Moves past space, tab, line feed, vertical tab, form feed and carriage
    // return.
    void skipWhitespace() {
        while (location_ < data_.size()) {
            char c = data_[location_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') break;
            ++location_;
        }
    }
    // The longest run of bytes from `set` at the scan location (moved past).
    std::string_view scanCharactersFromSet(std::string_view set);

    // Where the scan location is, for error records: "line" (CR and LF bytes
    // before it), "character" (bytes since the last of them), "location"
    // (byte offset) and "snippet" (up to 20 bytes either side, joined by
    // "!HERE>!").
    std::map<std::string, std::string> userInfoForScanLocation() const;

  private:
    std::string_view data_;
    std::size_t location_ = 0;
};

}  // namespace plastinka::json
