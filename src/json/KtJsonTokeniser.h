#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    [[gnu::always_inline]] KtJsonToken next() {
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

    // For a number token: whether it has a point or an exponent, and for an
    // integer token its digits' value (exact up to 19 digits).
    bool numberIsReal() const { return numberIsReal_; }
    std::uint64_t integerDigits() const { return integerDigits_; }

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
    KtJsonToken invalidUtf8(const unsigned char* at);

    const unsigned char* begin_;
    const unsigned char* end_;
    const unsigned char* token_;
    std::size_t tokenLength_ = 0;
    bool stringHasEscapes_ = false;
    bool numberIsReal_ = false;
    std::uint64_t integerDigits_ = 0;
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
    std::uint64_t digits = 0;
    if (*p == '0') {
        ++p;
        if (p == end_) return KtJsonToken::Eof;
        if (isDigit(*p)) return fail("Leading zero is illegal in number at offset %u", offset());
    } else {
        while (p < end_ && isDigit(*p)) digits = digits * 10 + (*p++ - '0');
        if (p == end_) return KtJsonToken::Eof;
    }
    integerDigits_ = digits;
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

// The first byte from p on that a string cannot take as it is: a double
// quote, a backslash, a control character or a byte of 0x80 and above.
inline const unsigned char* findSpecialStringByte(const unsigned char* p,
                                                  const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // As signed bytes, 0x80-0xFF are negative: one compare finds them
        // and the control characters.
        __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmplt_epi8(v, space));
        int mask = _mm_movemask_epi8(special);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
    }
    return end;
}

inline KtJsonToken KtJsonTokeniser::scanString() {
    const unsigned char* p = token_ + 1;
    stringHasEscapes_ = false;
    for (;;) {
        p = findSpecialStringByte(p, end_);
        if (p == end_) return KtJsonToken::Eof;
        unsigned char c = *p;
        if (c == '"') break;
        if (c >= 0x80) {
            // Runs of non-ASCII text (Cyrillic titles) are checked here.
            do {
                int n = utf8::sequenceLength(p, end_);
                if (n < 0) return KtJsonToken::Eof;
                if (n == 0) return invalidUtf8(p);
                p += n;
            } while (p < end_ && *p >= 0x80);
            continue;
        }
        if (c == '\\') {
            stringHasEscapes_ = true;
            // The common escapes inline; \u and errors out of line.
            if (end_ - p >= 2) {
                unsigned char e = p[1];
                if (e == '/' || e == '"' || e == '\\' || e == 'n' || e == 't' || e == 'r' ||
                    e == 'b' || e == 'f') {
                    p += 2;
                    continue;
                }
            }
            KtJsonToken t = scanEscape(p);
            if (t != KtJsonToken::String) return t;
            continue;
        }
        return fail("Unescaped control char 0x%0.2X", c);
    }
    tokenLength_ = static_cast<std::size_t>(p + 1 - token_);
    return KtJsonToken::String;
}

}  // namespace plastinka::json
