/*
 * Walks UTF-8 text one code point at a time with a strict decoder. Validation stops at the first
 * malformed sequence. Case folding copies such bytes unchanged and re-encodes each decoded
 * character after lowering it. Only fixed Latin and Cyrillic ranges are lowered, each by a
 * constant offset.
 */
#include "Utf8.h"

#include <cstdint>

namespace plastinka::service {
namespace {

// Decodes one code point at text[i]; returns its length in bytes, or 0 when
// the sequence there is malformed.
size_t decode(std::string_view text, size_t i, char32_t& out) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The lead byte's high bits give the sequence length and its low bits the top of the value.
    // The minimum is used later to reject overlong forms.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, value = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, value = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, value = b0 & 0x07, minimum = 0x10000;
    } else {
        // This is a lone continuation byte (10xxxxxx) or a lead byte of 0xF8 or above.
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms are refused, such as C0 80, which decodes to 0, below the minimum 0x80.
    // Surrogates and values past U+10FFFF are refused as well.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Only values from decode reach here, so c is at most 0x10FFFF and fits in four bytes.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    // U+00D7 is the multiplication sign, not a letter. U+00DF ß lies outside the range and stays
    // as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1 capitals
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;             // А..Я
    // These sixteen capitals sit 0x50 below their small forms, so Ё U+0401 becomes ё U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;             // Ѐ..Џ, Ё included
    return c;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    char32_t c = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = decode(text, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t c = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = decode(text, i, c);
        if (n == 0) {
            // A malformed byte is copied alone, and decoding resumes at the next byte.
            out += text[i++];
            continue;
        }
        encode(lower(c), out);
        i += n;
    }
    return out;
}

}  // namespace plastinka::service
