/*
 * Reads and rewrites URL query strings. Both parseQuery and escapeQuery split on '&', skip empty
 * pieces, and split each piece at its first '='. They pass keys and values through the same
 * lenient decoder, and escapeQuery then re-encodes them with percentEncode.
 */
#include "Query.h"

namespace plastinka::service {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; "%zz", or a '%' too near the end, is
        // kept as written.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            // Upper-case escapes: a space becomes %20 and '&' becomes %26.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string escapeQuery(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            if (!out.empty()) out += '&';
            const size_t equals = part.find('=');
            // Decoding before encoding keeps existing escapes from being escaped twice: "a+b%21"
            // becomes "a%20b%21".
            out += percentEncode(decode(part.substr(0, equals)));
            // A key with no '=' stays without one. A value keeps any later '=', so "r=x?y=1"
            // becomes "r=x%3Fy%3D1".
            if (equals != std::string_view::npos) {
                out += '=';
                out += percentEncode(decode(part.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return out;
}

void parseQuery(std::string_view text, Params& into) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            const size_t equals = part.find('=');
            // A bare key is stored with an empty value, so "flag" and "flag=" read alike.
            if (equals == std::string_view::npos) {
                into.emplace(decode(part), std::string());
            } else {
                into.emplace(decode(part.substr(0, equals)), decode(part.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
}

}  // namespace plastinka::service
