/*
 * Holds the out-of-line parts of the tokeniser: error messages, keyword literals, escape checks
 * and string decoding. Scanners return Eof when the input ends inside a token, so that partial()
 * in next() can record which token was pending. They return Error after storing a message in
 * error_. Only a successful scan sets tokenLength_. scanString checks every escape through
 * scanEscape, so decodeString can later decode the same bytes without any checks.
 */
#include "json/KtJsonTokeniser.h"

#include <cstdio>
#include <cstring>

namespace plastinka::json {

// Formats the message with up to two unsigned arguments into a fixed 160-byte buffer and keeps it
// in error_; snprintf cuts longer text. The warnings are silenced because the format is not a
// literal here.
KtJsonToken KtJsonTokeniser::fail(const char* format, unsigned a, unsigned b) {
    char buffer[160];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    std::snprintf(buffer, sizeof buffer, format, a, b);
#pragma GCC diagnostic pop
    error_ = buffer;
    return KtJsonToken::Error;
}

// Reports two positions: the bad byte's absolute offset from begin_, and the string token's start
// from offset(). For example, byte 0xFF at 12 in a string that begins at 5 reports both numbers.
KtJsonToken KtJsonTokeniser::invalidUtf8(const unsigned char* at) {
    char buffer[120];
    std::snprintf(buffer, sizeof buffer,
                  "Invalid UTF-8 byte 0x%02X at offset %u in string starting at offset %u", *at,
                  static_cast<unsigned>(at - begin_), offset());
    error_ = buffer;
    return KtJsonToken::Error;
}

KtJsonToken KtJsonTokeniser::scanLiteral(const char* literal, std::size_t length,
                                         KtJsonToken token) {
    // Too few bytes left for the whole literal counts as a cut-off token, not a mismatch, so "tr"
    // at the end of input gives Eof with True pending.
    if (static_cast<std::size_t>(end_ - token_) < length) return KtJsonToken::Eof;
    if (std::memcmp(token_, literal, length) != 0) {
        // "Expected 'true' but found 'trux'.": the literal and as many input
        // bytes as it is long (up to a zero byte).
        std::size_t shown = 0;
        while (shown < length && token_[shown] != 0) ++shown;
        error_ = std::string("Expected '") + literal + "' but found '" +
                 std::string(reinterpret_cast<const char*>(token_), shown) + "'.";
        return KtJsonToken::Error;
    }
    // Only a match sets the length, and the next call to next() resumes just after the literal.
    tokenLength_ = length;
    return token;
}

namespace {

// Whether the bytes from p (up to `available` of them) can still be the start
// of "\uXXXX"; and whether all six are there and form one.
bool startsLikeEscape(const unsigned char* p, std::size_t available) {
    const char* prefix = "\\u";
    for (std::size_t i = 0; i < available && i < 6; ++i) {
        if (i < 2 ? p[i] != static_cast<unsigned char>(prefix[i]) : utf8::hexValue(p[i]) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Called with p on a backslash. On String it leaves p just past the escape, or past a whole
// surrogate pair, so scanString can carry on from there.
KtJsonToken KtJsonTokeniser::scanEscape(const unsigned char*& p) {
    ++p;  // past the backslash
    if (p == end_) return KtJsonToken::Eof;
    switch (*p) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++p;
            return KtJsonToken::String;
        case 'u':
            break;
        default:
            return fail("Broken escape character at index %u in token starting at offset %u",
                        static_cast<unsigned>(p - token_), offset());
    }
    ++p;  // past the 'u'
    std::size_t available = static_cast<std::size_t>(end_ - p);
    // A bad hex digit among the bytes present is an error even when fewer than four remain; only a
    // short quad with valid digits means end of input.
    for (std::size_t i = 0; i < 4 && i < available; ++i) {
        if (utf8::hexValue(p[i]) < 0) return fail("Missing hex quad", 0);
    }
    if (available < 4) return KtJsonToken::Eof;
    int unit = utf8::hexQuad(p);
    p += 4;
    // A low surrogate (DC00-DFFF) cannot come first.
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return fail("Invalid high character in surrogate pair", 0);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        available = static_cast<std::size_t>(end_ - p);
        if (!startsLikeEscape(p, available)) {
            return fail("Missing low character in surrogate pair", 0);
        }
        if (available < 6) return KtJsonToken::Eof;
        int low = utf8::hexQuad(p + 2);
        if (low < 0xDC00 || low > 0xDFFF) return fail("Invalid low surrogate char", 0);
        p += 6;
    }
    return KtJsonToken::String;
}

// Relies on scanString having accepted the token, so every escape is complete and every hex quad
// is valid. Runs between backslashes are copied with memcpy, and each escape is translated in
// place.
std::size_t KtJsonTokeniser::decodeString(char* out) const {
    std::string_view raw = rawString();
    char* const begin = out;
    auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    auto* end = p + raw.size();
    while (p < end) {
        const unsigned char* run = p;
        auto* slash = static_cast<const unsigned char*>(
            std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
        p = slash ? slash : end;
        std::memcpy(out, run, static_cast<std::size_t>(p - run));
        out += p - run;
        if (p == end) break;
        ++p;  // the escape character follows
        switch (*p++) {
            case 'b':
                *out++ = '\b';
                break;
            case 'f':
                *out++ = '\f';
                break;
            case 'n':
                *out++ = '\n';
                break;
            case 'r':
                *out++ = '\r';
                break;
            case 't':
                *out++ = '\t';
                break;
            case 'u': {
                std::uint32_t unit = static_cast<std::uint32_t>(utf8::hexQuad(p));
                p += 4;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low = static_cast<std::uint32_t>(utf8::hexQuad(p + 2));
                    p += 6;
                    // Joins the pair: for D83D and DE00, 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                // At most 4 bytes for the 6 (or 12) of the escape.
                out += utf8::encode(out, unit);
                break;
            }
            default:  // '"', '\\', '/'
                *out++ = static_cast<char>(p[-1]);
                break;
        }
    }
    return static_cast<std::size_t>(out - begin);
}

}  // namespace plastinka::json
