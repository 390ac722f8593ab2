/*
 * Writes a quoted JSON string straight into an output buffer. A first scan decides whether the
 * text can be copied in one piece; otherwise each byte is walked to escape quotes, backslashes and
 * control characters, and each non-ASCII sequence is checked on its own.
 */
#include "JsonText.h"

#include <cstdint>

#include "Utf8.h"

namespace plastinka::service {

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    // Most texts need no escaping at all: copy them in one piece.
    bool plain = true;
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    // Both checks are needed: the scan only looks for bytes to escape, while isValidUtf8 catches
    // malformed multi-byte sequences.
    if (plain && isValidUtf8(text)) {
        out.append(text);
        out += '"';
        return;
    }
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            // Copy a whole well-formed sequence, or replace one bad byte.
            size_t length = (c & 0xE0) == 0xC0   ? 2
                            : (c & 0xF0) == 0xE0 ? 3
                            : (c & 0xF8) == 0xF0 ? 4
                                                 : 0;
            if (length != 0 && i + length <= text.size() && isValidUtf8(text.substr(i, length))) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                // U+FFFD encoded in UTF-8; only one byte is skipped, so the byte after it is
                // judged afresh.
                out += "\xEF\xBF\xBD";
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

}  // namespace plastinka::service
