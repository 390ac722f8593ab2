#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/KtJsonToken.h"
#include "json/Utf8.h"

namespace plastinka::json {

// Splits the streaming reader's input into tokens, one per call, in place:
// the input is not copied, and a token is an offset and a length into it.
// A zero byte between tokens counts as the end of the input. Strings are
// checked here (escapes, surrogate pairs, control characters, UTF-8) so
// that taking their value later cannot fail.
class KtJsonTokeniser {
  public:
    explicit KtJsonTokeniser(std::string_view input)
        : begin_(reinterpret_cast<const unsigned char*>(input.data())),
          end_(begin_ + input.size()),
          token_(begin_) {}

    KtJsonToken next() {
        pending_ = KtJsonToken::Eof;
        const unsigned char* p = token_ + tokenLength_;
        while (p < end_ && isSpace(*p)) ++p;
        token_ = p;
        tokenLength_ = 0;
        if (p == end_) return KtJsonToken::Eof;
        switch (*p) {
            case 0:
                return KtJsonToken::Eof;
            case '{':
                tokenLength_ = 1;
                return KtJsonToken::ObjectStart;
            case '}':
                tokenLength_ = 1;
                return KtJsonToken::ObjectEnd;
            case '[':
                tokenLength_ = 1;
                return KtJsonToken::ArrayStart;
            case ']':
                tokenLength_ = 1;
                return KtJsonToken::ArrayEnd;
            case ':':
                tokenLength_ = 1;
                return KtJsonToken::KeyValueSeparator;
            case ',':
                tokenLength_ = 1;
                return KtJsonToken::Separator;
            case '"':
                return partial(scanString(), KtJsonToken::String);
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return partial(scanNumber(), KtJsonToken::Number);
            case 't':
                return partial(scanLiteral("true", 4, KtJsonToken::True), KtJsonToken::True);
            case 'f':
                return partial(scanLiteral("false", 5, KtJsonToken::False), KtJsonToken::False);
            case 'n':
                return partial(scanLiteral("null", 4, KtJsonToken::Null), KtJsonToken::Null);
            case '+':
                return fail("Leading + is illegal in numbers at offset %u", offset());
            default:
                return fail("Unrecognised leading character at offset %u", offset());
        }
    }

    const std::string& error() const { return error_; }

    // After an end of input inside a token: what that token was going to be
    // (a string, number or literal); Eof otherwise.
    KtJsonToken pendingToken() const { return pending_; }

    // The current token: its offset and length in the input.
    unsigned offset() const { return static_cast<unsigned>(token_ - begin_); }
    std::size_t length() const { return tokenLength_; }
    std::string_view tokenText() const {
        return {reinterpret_cast<const char*>(token_), tokenLength_};
    }

    // For a string token: the bytes between the quotes, and whether they hold
    // escapes (then decodeString gives the text).
    std::string_view rawString() const {
        return {reinterpret_cast<const char*>(token_ + 1), tokenLength_ - 2};
    }
    bool stringHasEscapes() const { return stringHasEscapes_; }
    // Decodes the current string token into `out`, which has room for
    // rawString().size() bytes (the decoded text is never longer); returns
    // the decoded length.
    std::size_t decodeString(char* out) const;

    // For a number token: whether it has a point or an exponent.
    bool numberIsReal() const { return numberIsReal_; }

  private:
    static bool isSpace(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

    KtJsonToken fail(const char* format, unsigned a, unsigned b = 0);
    KtJsonToken partial(KtJsonToken result, KtJsonToken kind) {
        if (result == KtJsonToken::Eof) pending_ = kind;
        return result;
    }
    KtJsonToken scanLiteral(const char* literal, std::size_t length, KtJsonToken token);
    KtJsonToken scanNumber();
    KtJsonToken scanString();
    KtJsonToken scanEscape(const unsigned char*& p);

    const unsigned char* begin_;
    const unsigned char* end_;
    const unsigned char* token_;
    std::size_t tokenLength_ = 0;
    bool stringHasEscapes_ = false;
    bool numberIsReal_ = false;
    KtJsonToken pending_ = KtJsonToken::Eof;
    std::string error_;
};

// ---- inline scanning of the common tokens ---------------------------------

inline KtJsonToken KtJsonTokeniser::scanNumber() {
    const unsigned char* p = token_;
    numberIsReal_ = false;
    if (*p == '-') {
        ++p;
        if (p == end_) return KtJsonToken::Eof;
        if (!isDigit(*p)) return fail("No digits after initial minus", 0);
    }
    if (*p == '0') {
        ++p;
        if (p == end_) return KtJsonToken::Eof;
        if (isDigit(*p)) return fail("Leading zero is illegal in number at offset %u", offset());
    } else {
        while (p < end_ && isDigit(*p)) ++p;
        if (p == end_) return KtJsonToken::Eof;
    }
    if (*p == '.') {
        numberIsReal_ = true;
        ++p;
        if (p == end_) return KtJsonToken::Eof;
        if (!isDigit(*p)) return fail("No digits after decimal point at offset %u", offset());
        while (p < end_ && isDigit(*p)) ++p;
        if (p == end_) return KtJsonToken::Eof;
    }
    if (*p == 'e' || *p == 'E') {
        numberIsReal_ = true;
        ++p;
        if (p < end_ && (*p == '-' || *p == '+')) ++p;
        if (p == end_) return KtJsonToken::Eof;
        if (!isDigit(*p)) return fail("No digits after exponent mark at offset %u", offset());
        while (p < end_ && isDigit(*p)) ++p;
        if (p == end_) return KtJsonToken::Eof;
    }
    tokenLength_ = static_cast<std::size_t>(p - token_);
    return KtJsonToken::Number;
}

inline KtJsonToken KtJsonTokeniser::scanString() {
    const unsigned char* p = token_ + 1;
    stringHasEscapes_ = false;
    for (;;) {
        // Skip eight plain bytes at a time: no quote, backslash, control
        // character or byte of 0x80 and above.
        while (end_ - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
            std::uint64_t quote = v ^ (ones * '"');
            std::uint64_t backslash = v ^ (ones * '\\');
            std::uint64_t special = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                    (v - ones * 0x20) | v;
            if (special & highs) break;
            p += 8;
        }
        if (p == end_) return KtJsonToken::Eof;
        unsigned char c = *p;
        if (c == '"') break;
        if (c < 0x20) return fail("Unescaped control char 0x%0.2X", c);
        if (c == '\\') {
            stringHasEscapes_ = true;
            KtJsonToken t = scanEscape(p);
            if (t != KtJsonToken::String) return t;
            continue;
        }
        if (c >= 0x80) {
            int n = utf8::sequenceLength(p, end_);
            if (n < 0) return KtJsonToken::Eof;
            if (n == 0) {
                error_ = "Invalid UTF-8 byte 0x" + std::string(1, "0123456789ABCDEF"[c >> 4]) +
                         std::string(1, "0123456789ABCDEF"[c & 0xF]) + " at offset " +
                         std::to_string(p - begin_) + " in string starting at offset " +
                         std::to_string(offset());
                return KtJsonToken::Error;
            }
            p += n;
            continue;
        }
        ++p;
    }
    tokenLength_ = static_cast<std::size_t>(p + 1 - token_);
    return KtJsonToken::String;
}

}  // namespace plastinka::json
