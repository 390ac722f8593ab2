/*
 * Tells a JSON text's encoding from the pattern of zero bytes in its first four bytes, and turns
 * UTF-8, UTF-16, UTF-32 or Latin-1 input into validated UTF-8. toUtf8 hands each encoding to its
 * own decoder, and each decoder returns nothing on malformed input. The result then loses a
 * leading UTF-8 byte-order mark, which also removes a U+FEFF decoded from UTF-16 or UTF-32.
 */
#include "json/TextEncoding.h"

#include <cstdint>

#include "json/Utf8.h"

namespace plastinka::json {

TextEncoding detectEncoding(std::string_view bytes) {
    if (bytes.size() < 4) return TextEncoding::UTF8;
    auto b = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    // The patterns are tested in order. For example, "{" then a newline in UTF-16 LE (7B 00 0A 00)
    // matches only the last test.
    if (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) != 0) return TextEncoding::UTF32BigEndian;
    if (b(0) == 0 && b(1) != 0 && b(2) == 0 && b(3) != 0) return TextEncoding::UTF16BigEndian;
    if (b(0) != 0 && b(1) == 0 && b(2) == 0 && b(3) == 0) return TextEncoding::UTF32LittleEndian;
    if (b(0) != 0 && b(1) == 0 && b(2) != 0 && b(3) == 0) return TextEncoding::UTF16LittleEndian;
    return TextEncoding::UTF8;
}

namespace {

// Reads two bytes per unit in the requested byte order. An odd byte count is a cut-off unit.
std::optional<std::string> fromUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t unit = unitAt(i);
        // A low surrogate cannot come first.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs a whole second unit holding a low surrogate, and both are
            // consumed together; for example, D83D DE00 becomes U+1F600.
            if (i + 4 > bytes.size()) return std::nullopt;
            std::uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        utf8::append(out, unit);
    }
    return out;
}

std::optional<std::string> fromUtf32(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            // Builds the code point most significant byte first: forwards through the four bytes
            // for big-endian, backwards for little-endian.
            auto byte = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            cp = cp << 8 | byte;
        }
        // Values above U+10FFFF and surrogate values are not characters and are rejected.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        utf8::append(out, cp);
    }
    return out;
}

std::string stripByteOrderMark(std::string text) {
    // Removes only the three-byte UTF-8 form of U+FEFF, and only at the very start.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

}  // namespace

std::optional<std::string> toUtf8(std::string_view bytes, TextEncoding encoding) {
    std::optional<std::string> text;
    switch (encoding) {
        case TextEncoding::UTF8:
            // UTF-8 input is only validated and copied.
            if (utf8::firstInvalid(bytes) != std::string_view::npos) return std::nullopt;
            text = std::string(bytes);
            break;
        case TextEncoding::UTF16BigEndian:
        case TextEncoding::UTF16LittleEndian:
            text = fromUtf16(bytes, encoding == TextEncoding::UTF16BigEndian);
            break;
        case TextEncoding::UTF32BigEndian:
        case TextEncoding::UTF32LittleEndian:
            text = fromUtf32(bytes, encoding == TextEncoding::UTF32BigEndian);
            break;
        case TextEncoding::Latin1:
            text.emplace();
            // Each Latin-1 byte is taken as the code point of the same value.
            for (char c : bytes) utf8::append(*text, static_cast<unsigned char>(c));
            break;
    }
    if (!text) return std::nullopt;
    return stripByteOrderMark(std::move(*text));
}

}  // namespace plastinka::json
