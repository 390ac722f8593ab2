/*
 * Implements the recursive scanner: scanValue dispatches on the first byte to the dictionary,
 * array, string and number steps. Each step pushes its result on the value stack, and containers
 * build themselves from the entries pushed since they opened. The public scanJSON entry points run
 * one step, pop its single result, and empty the stack on failure so the next call starts clean.
 * Nested steps make no error record; the enclosing container reports the failure at its opening
 * bracket. Strings are searched for a quote or backslash, 16 bytes at a time where SSE2 is
 * available.
 */
#include "json/JSONScanner.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "json/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plastinka::json {

namespace {

// The offset of the first double quote or backslash from `from` on, or the
// input's size.
std::size_t quoteOrBackslash(std::string_view input, std::size_t from) {
    auto* begin = reinterpret_cast<const unsigned char*>(input.data());
    const unsigned char* p = begin + from;
    const unsigned char* end = begin + input.size();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // Each pass compares 16 bytes against both characters. movemask sets bit i for a match at byte
    // i, and the count of trailing zeros gives the first match. Example: a quote at byte 3 of the
    // block gives mask 0b1000, so the result is p - begin + 3. When fewer than 16 bytes are left,
    // the plain loop below takes over.
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (mask != 0)
            return static_cast<std::size_t>(p - begin) + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\') ++p;
    return static_cast<std::size_t>(p - begin);
}

// The characters a number constant is scanned from: "0123456789eE-+.".
struct NumberCharacters {
    // The table is indexed by byte value, and the constexpr constructor builds it at compile time.
    bool in[256] = {};
    constexpr NumberCharacters() {
        for (char c : std::string_view("0123456789eE-+.")) in[static_cast<unsigned char>(c)] = true;
    }
};
constexpr NumberCharacters kNumberCharacters;

}  // namespace

ErrorRecord JSONScanner::makeError(long code, const char* description) const {
    return ErrorRecord{kErrorDomain, code, description, userInfoForScanLocation()};
}

bool JSONScanner::fail(ErrorRecord* error, long code, const char* description) {
    if (error) *error = makeError(code, description);
    return false;
}

// The location moves first because makeError reads it. Containers pass their opening bracket, so
// the record points there.
bool JSONScanner::failAt(std::size_t location, ErrorRecord* error, long code,
                         const char* description) {
    setScanLocation(location);
    return fail(error, code, description);
}

// On success this pops the one value the step pushed; on failure it pops nothing.
std::optional<Value> JSONScanner::popResult(bool ok) {
    if (!ok) return std::nullopt;
    Value v = values_.pop();
    if (values_.empty()) values_.clear();  // also gives back the staging bytes
    return v;
}

bool JSONScanner::scanJSONObject(std::optional<Value>& out, ErrorRecord* error) {
    // `out` is cleared first, so a NoValue result leaves it empty while the call still returns
    // true, as for an unmatched "tru".
    out.reset();
    Scan scan = scanValue(error);
    if (scan == Scan::Failed) {
        // A failure can leave keys and values of unfinished containers on the stack, and clearing
        // drops them.
        values_.clear();
        return false;
    }
    if (scan == Scan::Pushed) out = values_.pop();
    if (values_.empty()) values_.clear();  // also gives back the staging bytes
    return true;
}

bool JSONScanner::scanJSONDictionary(std::optional<Value>& out, ErrorRecord* error) {
    bool ok = scanDictionary(error);
    if (!ok) values_.clear();
    out = popResult(ok);
    return ok;
}

bool JSONScanner::scanJSONArray(std::optional<Value>& out, ErrorRecord* error) {
    bool ok = scanArray(error);
    if (!ok) values_.clear();
    out = popResult(ok);
    return ok;
}

bool JSONScanner::scanJSONStringConstant(std::optional<Value>& out, ErrorRecord* error) {
    bool ok = scanString(error);
    out = popResult(ok);
    return ok;
}

bool JSONScanner::scanJSONNumberConstant(std::optional<Value>& out, ErrorRecord* error) {
    bool ok = scanNumber(error);
    out = popResult(ok);
    return ok;
}

JSONScanner::Scan JSONScanner::scanValue(ErrorRecord* error) {
    skipWhitespace();
    // currentCharacter gives 0 at the end, so input that is empty after whitespace falls to the
    // default failure.
    switch (currentCharacter()) {
        case '{':
            return scanDictionary(error) ? Scan::Pushed : Scan::Failed;
        case '[':
            return scanArray(error) ? Scan::Pushed : Scan::Failed;
        case '"':
            return scanString(error) ? Scan::Pushed : Scan::Failed;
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
            return scanNumber(error) ? Scan::Pushed : Scan::Failed;
        case 't':
            // A partial match moves nothing and is reported as NoValue rather than a failure.
            // Whether that counts as an error is up to the caller.
            if (!scanText("true")) return Scan::NoValue;
            values_.push(Value::boolean(true));
            return Scan::Pushed;
        case 'f':
            if (!scanText("false")) return Scan::NoValue;
            values_.push(Value::boolean(false));
            return Scan::Pushed;
        case 'n':
            if (!scanText("null")) return Scan::NoValue;
            // Pushes the value set in nullObject for each null in the input.
            values_.push(Value(nullObject));
            return Scan::Pushed;
        default:
            fail(error, CharacterNotValid,
                 "Could not scan object. Character not a valid JSON character.");
            return Scan::Failed;
    }
}

// A container reports a failure inside it as its own, at its opening
// bracket, so what is inside is scanned without making a record (which would
// cost a walk over the text before it at every level).
bool JSONScanner::scanDictionary(ErrorRecord* error) {
    std::size_t start = scanLocation();
    if (!scanCharacter('{')) {
        return fail(error, DictionaryStartMissing,
                    "Could not scan dictionary. Dictionary that does not start with '{' "
                    "character.");
    }
    // The limit is checked after the bracket is taken but before depth_ rises, so a refusal leaves
    // depth_ unchanged. failAt moves the location back to the bracket.
    if (depth_ == kMaxDepth) {
        return failAt(start, error, NestingTooDeep,
                      "Could not scan dictionary. Nesting is deeper than 512 levels.");
    }
    // From here on, every return must lower depth_ again, or later scans on this scanner would hit
    // the limit early.
    ++depth_;
    // These are the stack size and staging mark from before the first key. makeDictionary is
    // handed them so that it takes exactly what this dictionary pushed: key, value, key, value.
    std::size_t first = values_.size();
    std::size_t mark = values_.stagingMark();
    for (;;) {
        skipWhitespace();
        if (isAtEnd()) {
            --depth_;
            return failAt(start, error, DictionaryNotTerminated,
                          "Could not scan dictionary. Dictionary not terminated by a '}' "
                          "character.");
        }
        if (scanCharacter('}')) break;
        // The key is pushed on the stack just as a string value would be, ahead of its value.
        if (!scanString(nullptr)) {
            --depth_;
            return failAt(start, error, DictionaryKeyScanFailed,
                          "Could not scan dictionary. Failed to scan a key.");
        }
        skipWhitespace();
        if (!scanCharacter(':')) {
            --depth_;
            return failAt(start, error, DictionaryKeyNotTerminated,
                          "Could not scan dictionary. Key was not terminated with a ':' "
                          "character.");
        }
        Scan scan = scanValue(nullptr);
        if (scan == Scan::Failed) {
            --depth_;
            return failAt(start, error, DictionaryValueScanFailed,
                          "Could not scan dictionary. Failed to scan a value.");
        }
        skipWhitespace();
        // A NoValue result, such as "nul", skips both checks and fails as a missing close.
        if (scan == Scan::Pushed) {
            if (scanCharacter(',')) {
                skipWhitespace();
                // After a comma the loop starts over, and its top accepts '}' as the end. So a
                // trailing comma, as in {"a":1,}, is accepted.
                continue;
            }
            if (scanCharacter('}')) break;
        }
        --depth_;
        return failAt(start, error, DictionaryCloseMissing,
                      "Could not scan dictionary close delimiter.");
    }
    --depth_;
    values_.push(values_.makeDictionary(first, mark));
    return true;
}

bool JSONScanner::scanArray(ErrorRecord* error) {
    std::size_t start = scanLocation();
    if (!scanCharacter('[')) {
        return fail(error, ArrayStartMissing,
                    "Could not scan array. Array not started by a '[' character.");
    }
    if (depth_ == kMaxDepth) {
        return failAt(start, error, NestingTooDeep,
                      "Could not scan array. Nesting is deeper than 512 levels.");
    }
    ++depth_;
    std::size_t first = values_.size();
    std::size_t mark = values_.stagingMark();
    // Taking ']' in the loop condition accepts both [] and a trailing comma such as [1,].
    skipWhitespace();
    while (!scanCharacter(']')) {
        Scan scan = scanValue(nullptr);
        if (scan == Scan::Failed) {
            --depth_;
            return failAt(start, error, ArrayValueScanFailed,
                          "Could not scan array. Could not scan a value.");
        }
        // Unlike a dictionary, an array reports a partial true, false or null with its own code.
        if (scan == Scan::NoValue) {
            --depth_;
            return failAt(start, error, ArrayValueIsNull, "Could not scan array. Value is NULL.");
        }
        skipWhitespace();
        if (scanCharacter(',')) {
            skipWhitespace();
            continue;
        }
        if (scanCharacter(']')) break;
        --depth_;
        return failAt(start, error, ArrayNotTerminated,
                      "Could not scan array. Array not terminated by a ']' character.");
    }
    --depth_;
    values_.push(values_.makeList(first, mark));
    return true;
}

bool JSONScanner::scanString(ErrorRecord* error) {
    if (!scanCharacter('"')) {
        return fail(error, StringStartMissing,
                    "Could not scan string constant. String not started by a '\"' character.");
    }
    std::string_view input = data();
    std::size_t p = scanLocation();
    const std::size_t end = input.size();
    // The common case: no escapes, taken straight from the input.
    std::size_t run = quoteOrBackslash(input, p);
    if (run < end && input[run] == '"') {
        values_.pushString(input.data() + p, run - p);
        setScanLocation(run + 1);
        return true;
    }
    // Otherwise the text is built in decodeBuffer_. It starts with the plain run before the first
    // backslash, or the whole rest of the input when no quote follows.
    std::string& out = decodeBuffer_;
    out.assign(input.data() + p, run - p);
    p = run;
    for (;;) {
        if (p >= end) {
            setScanLocation(p);
            return fail(error, StringNotTerminated,
                        "Could not scan string constant. No terminating double quote character.");
        }
        char c = input[p];
        if (c == '"') break;
        // Plain bytes are copied a run at a time, up to the next quote or backslash.
        if (c != '\\') {
            std::size_t from = p;
            p = quoteOrBackslash(input, p);
            out.append(input.data() + from, p - from);
            continue;
        }
        // A backslash as the last byte leaves no escape letter and no closing quote.
        if (++p >= end) {
            setScanLocation(p);
            return fail(error, StringNotTerminated,
                        "Could not scan string constant. No terminating double quote character.");
        }
        char escape = input[p++];
        switch (escape) {
            case '"':
            case '/':
            case '\\':
                out.push_back(escape);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                auto quadAt = [&](std::size_t at) {
                    // Fewer than four bytes left counts as a bad quad. A negative result from
                    // hexQuad is handled the same way.
                    if (at + 4 > end) return -1;
                    return utf8::hexQuad(reinterpret_cast<const unsigned char*>(input.data() + at));
                };
                int unit = quadAt(p);
                if (unit < 0) {
                    setScanLocation(p);
                    return fail(error, StringUnicodeNotDecoded,
                                "Could not scan string constant. Unicode character could not be "
                                "decoded.");
                }
                p += 4;
                std::uint32_t cp = static_cast<std::uint32_t>(unit);
                if (unit >= 0xD800 && unit <= 0xDBFF && p + 1 < end && input[p] == '\\' &&
                    input[p + 1] == 'u') {
                    int low = quadAt(p + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) +
                             static_cast<std::uint32_t>(low - 0xDC00);
                        p += 6;
                    }
                }
                // A high surrogate not followed by a low one, or a lone low surrogate, still holds
                // its surrogate value here.
                if (cp >= 0xD800 && cp <= 0xDFFF) {
                    // A surrogate without its partner is no character: the
                    // text could not be kept as UTF-8.
                    setScanLocation(p);
                    return fail(error, StringUnicodeNotDecoded,
                                "Could not scan string constant. Unicode character could not be "
                                "decoded.");
                }
                utf8::append(out, cp);
                break;
            }
            default:
                if (strictEscapeCodes) {
                    // The location is set to the escape letter, one byte back.
                    setScanLocation(p - 1);
                    return fail(error, StringUnknownEscape,
                                "Could not scan string constant. Unknown escape code.");
                }
                // Without strict codes, the backslash is dropped and the letter kept: \q becomes
                // q.
                out.push_back(escape);
                break;
        }
    }
    // The decoding buffer is reused by the next string: keep a copy.
    if (!out.empty()) std::memcpy(values_.stage(out.size()), out.data(), out.size());
    values_.pushStaged(out.size());
    // p is on the closing quote, and the location moves past it.
    setScanLocation(p + 1);
    return true;
}

namespace {

// The leading signed decimal integer of `text`, clamped to the range.
std::int64_t leadingSigned(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    // A leading + is taken and leaves the sign positive.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // This check keeps magnitude * 10 + digit within uint64 before it is computed.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // A negative run may reach one past int64's maximum. For example, -9223372036854775808 has
        // magnitude 2^63, and 0 - magnitude wraps to the bit pattern of int64's minimum.
        if (overflow || magnitude > max + 1) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (overflow || magnitude > max) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(magnitude);
}

// The leading unsigned integer of `text` in automatic base: a leading 0
// makes it octal. Clamped to the range.
std::uint64_t leadingUnsigned(std::string_view text) {
    // Example: "017" is read in base 8, giving 15. In base 8 the digits 8 and 9 end the run, as
    // does any non-digit.
    unsigned base = !text.empty() && text[0] == '0' ? 8 : 10;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c >= static_cast<char>('0' + base)) break;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = value * base + digit;
    }
    return value;
}

}  // namespace

bool JSONScanner::scanNumber(ErrorRecord* error) {
    std::size_t start = scanLocation();
    std::string_view input = data();
    std::size_t p = start;
    bool point = false, minus = false;
    // The run takes every byte from the set, in any order. Which kind of value it becomes depends
    // on whether it holds a point or a minus.
    while (p < input.size() && kNumberCharacters.in[static_cast<unsigned char>(input[p])]) {
        point |= input[p] == '.';
        minus |= input[p] == '-';
        ++p;
    }
    std::string_view run = input.substr(start, p - start);
    // The location moves past the run before the checks, so a decimal failure moves it back to the
    // start.
    setScanLocation(p);
    // An empty run is reached only through scanJSONNumberConstant, since scanValue enters here
    // only at a minus or a digit.
    if (run.empty()) return fail(error, NumberScanFailed, "Could not scan number constant.");
    if (point) {
        auto decimal = Value::decimal(run);
        if (!decimal) {
            setScanLocation(start);
            return fail(error, NumberScanFailed, "Could not scan number constant.");
        }
        values_.push(std::move(*decimal));
    } else if (minus) {
        // Example: "-42" has a minus and no point, so it is read as signed.
        values_.push(Value::int64(leadingSigned(run)));
    } else {
        values_.push(Value::uint64(leadingUnsigned(run)));
    }
    return true;
}

}  // namespace plastinka::json
