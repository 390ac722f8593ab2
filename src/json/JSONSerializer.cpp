/*
 * Turns a Value into JSON text: finish checks the top-level value, then append walks it
 * recursively into an Output buffer. Numbers and booleans go to appendNumber, and strings and keys
 * go to appendString. Any step that meets a non-finite double or bytes that are not UTF-8 returns
 * false, and the whole call then gives nothing and fills an error record. The serializeX entry
 * points all share finish, and serializeData wraps raw bytes as a string value. Strings are copied
 * in runs between the bytes that need attention, found 16 at a time where SSE2 is available.
 */
#include "json/JSONSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/NumberText.h"
#include "json/TypedText.h"
#include "json/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plastinka::json {

namespace {

bool isUtf8(std::string_view text) { return utf8::firstInvalid(text) == std::string_view::npos; }

const char* typeName(const Value& value) {
    switch (value.kind()) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "boolean";
        case Kind::Number:
            return "number";
        case Kind::String:
            return "string";
        case Kind::List:
            return "list";
        case Kind::Dictionary:
            return "dictionary";
    }
    // Reached only for a kind outside the listed enumerators.
    return "value";
}

// What each byte becomes inside a string: 0 unchanged, else the letter after
// the backslash ('0' stands for \u0000).
struct EscapeTable {
    // The array is zero-initialised, so every byte not set below maps to 0 and is copied
    // unchanged.
    char letter[256] = {};
    constexpr EscapeTable() {
        letter[0] = '0';
        letter[static_cast<unsigned char>('\b')] = 'b';
        letter[static_cast<unsigned char>('\t')] = 't';
        letter[static_cast<unsigned char>('\n')] = 'n';
        letter[static_cast<unsigned char>('\f')] = 'f';
        letter[static_cast<unsigned char>('\r')] = 'r';
        letter[static_cast<unsigned char>('"')] = '"';
        letter[static_cast<unsigned char>('\\')] = '\\';
    }
};
constexpr EscapeTable kEscapes;

// Integer-valued numbers keep a point so that they read back as what they
// are ("1" of a double becomes "1.0", "1e+300" becomes "1.0e+300").
void appendWithPoint(std::string& out, std::string_view text) {
    // A text that already has a point is kept as it is, for example 2.5.
    if (text.find('.') != std::string_view::npos) {
        out.append(text);
        return;
    }
    std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos) {
        out.append(text);
        out.append(".0");
    } else {
        out.append(text.substr(0, e));
        out.append(".0");
        out.append(text.substr(e));
    }
}

}  // namespace

// Only the top-level value is checked here. Values inside lists and dictionaries are checked by
// append as it reaches them, and those failures end the call with a different message.
bool JSONSerializer::isValidJSONObject(const Value& value) {
    if (value.isNumber() && value.numberKind() == NumberKind::Double) {
        return std::isfinite(value.doubleValue());
    }
    if (value.isString()) return isUtf8(value.asString());
    return true;
}

// The bytes being written: a string used as a buffer, grown by doubling,
// written through a cursor and cut to length at the end.
class JSONSerializer::Output {
  public:
    // The buffer starts with 4096 bytes of room. length_, not the string's size, tracks how much
    // has been written.
    Output() { bytes_.resize(4096); }

    // Returns where the next n bytes go; the caller writes there and then calls advance. The
    // pointer is invalid after the next reserve. Example: with 4000 bytes written in a 4096-byte
    // buffer, reserve(200) grows it to max(8192, 4200) = 8192.
    char* reserve(std::size_t n) {
        if (length_ + n > bytes_.size()) bytes_.resize(std::max(bytes_.size() * 2, length_ + n));
        return bytes_.data() + length_;
    }
    void advance(std::size_t n) { length_ += n; }
    void put(char c) {
        *reserve(1) = c;
        ++length_;
    }
    void put(std::string_view text) {
        if (text.empty()) return;
        std::memcpy(reserve(text.size()), text.data(), text.size());
        length_ += text.size();
    }
    std::string finish() {
        bytes_.resize(length_);
        return std::move(bytes_);
    }

  private:
    std::string bytes_;
    std::size_t length_ = 0;
};

bool JSONSerializer::appendNumber(Output& out, const Value& value) {
    if (value.isBoolean()) {
        out.put(value.asBool() ? std::string_view("true") : std::string_view("false"));
        return true;
    }
    switch (value.numberKind()) {
        case NumberKind::Int32:
        case NumberKind::Int64: {
            // 24 bytes hold any 64-bit integer in decimal, sign included, which takes at most 20
            // characters.
            char* at = out.reserve(24);
            out.advance(static_cast<std::size_t>(
                std::to_chars(at, at + 24, value.integerValue()).ptr - at));
            return true;
        }
        case NumberKind::UInt64: {
            char* at = out.reserve(24);
            out.advance(static_cast<std::size_t>(
                std::to_chars(at, at + 24, value.unsignedValue()).ptr - at));
            return true;
        }
        case NumberKind::Double: {
            double d = value.doubleValue();
            if (!std::isfinite(d)) return false;
            char buffer[40];
            // to_chars with no format writes the shortest text that reads back as the same double.
            auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
            std::string text;
            appendWithPoint(text,
                            std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
            out.put(text);
            return true;
        }
        case NumberKind::Decimal: {
            std::string text;
            // Decimals are written from their number text, with a point added when the text lacks
            // one.
            appendWithPoint(text, value.numberText());
            out.put(text);
            return true;
        }
    }
    return false;
}

namespace {

// The first byte from p on that the string step must look at: a control
// character, a double quote, a backslash, a byte of 0x80 and above (checked
// as UTF-8), or "/" when slashes are escaped.
const unsigned char* findSpecialWriterByte(const unsigned char* p, const unsigned char* end,
                                           bool slash) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // When slashes are not escaped, this compares against the quote again, which adds nothing.
    const __m128i solidus = _mm_set1_epi8(slash ? '/' : '"');
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // _mm_cmplt_epi8 compares signed bytes, so bytes from 0x80 up read as negative and count
        // as below 0x20. The vector test therefore stops at the same bytes as the scalar loop
        // below.
        __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, solidus)));
        int mask = _mm_movemask_epi8(special);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        unsigned char c = *p;
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || (slash && c == '/')) return p;
    }
    return end;
}

}  // namespace

bool JSONSerializer::appendString(Output& out, std::string_view text) const {
    const bool escapeSlash = options & EscapeSlashes;
    // At most six bytes per input byte ("\u0000"), and the quotes.
    char* begin = out.reserve(text.size() * 6 + 2);
    // Output is written through a raw cursor and advanced once at the end, so returning false
    // before then leaves the written length unchanged.
    char* w = begin;
    *w++ = '"';
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    auto* end = p + text.size();
    while (p < end) {
        const unsigned char* run = findSpecialWriterByte(p, end, escapeSlash);
        std::memcpy(w, p, static_cast<std::size_t>(run - p));
        w += run - p;
        p = run;
        if (p == end) break;
        unsigned char c = *p;
        if (c >= 0x80) {
            // A whole multi-byte sequence is copied as it is. Its length comes from
            // sequenceLength, which gives 0 or less for bytes that are not UTF-8.
            int n = utf8::sequenceLength(p, end);
            if (n <= 0) return false;  // not UTF-8: the file could not be read back
            std::memcpy(w, p, static_cast<std::size_t>(n));
            w += n;
            p += n;
            continue;
        }
        // A '/' only reaches this point when slashes are escaped, since otherwise the search does
        // not stop on it.
        char letter = c == '/' ? '/' : kEscapes.letter[c];
        if (letter == 0) {
            *w++ = static_cast<char>(c);  // other control characters stay raw
        } else if (letter == '0') {
            std::memcpy(w, "\\u0000", 6);
            w += 6;
        } else {
            *w++ = '\\';
            *w++ = letter;
        }
        ++p;
    }
    *w++ = '"';
    out.advance(static_cast<std::size_t>(w - begin));
    return true;
}

bool JSONSerializer::append(Output& out, const Value& value) const {
    switch (value.kind()) {
        case Kind::Null:
            out.put("null");
            return true;
        case Kind::Boolean:
        case Kind::Number:
            return appendNumber(out, value);
        case Kind::String:
            return appendString(out, value.asString());
        case Kind::List: {
            out.put('[');
            bool first = true;
            for (const Value& item : value.asList()) {
                if (!first) out.put(',');
                first = false;
                // The first failing item ends the whole walk.
                if (!append(out, item)) return false;
            }
            out.put(']');
            return true;
        }
        case Kind::Dictionary: {
            out.put('{');
            bool first = true;
            for (const Member& member : value.asDictionary()) {
                if (!first) out.put(',');
                first = false;
                // Keys go through the same string step, so a key that is not UTF-8 fails the call.
                if (!appendString(out, member.name())) return false;
                out.put(':');
                if (!append(out, member.value)) return false;
            }
            out.put('}');
            return true;
        }
    }
    return false;
}

std::optional<std::string> JSONSerializer::finish(const Value& value, ErrorRecord* error) {
    if (!isValidJSONObject(value)) {
        if (error) {
            *error =
                ErrorRecord{kErrorDomain,
                            kErrorCode,
                            std::string("Cannot serialize data of type '") + typeName(value) + "'",
                            {}};
        }
        return std::nullopt;
    }
    Output out;
    // This fails when a value inside a container cannot be serialized, and the message includes
    // the value's typed text.
    if (!append(out, value)) {
        if (error) {
            *error = ErrorRecord{kErrorDomain,
                                 kErrorCode,
                                 "Could not serialize object '" + toTypedText(value) + "'",
                                 {}};
        }
        return std::nullopt;
    }
    // Output's finish cuts the buffer to the written length.
    return out.finish();
}

std::optional<std::string> JSONSerializer::serializeObject(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

// Each serializeX entry takes any value; none checks that the value is of its named kind.
std::optional<std::string> JSONSerializer::serializeNull(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeNumber(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeString(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeArray(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeDictionary(const Value& value,
                                                               ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeData(std::string_view bytes,
                                                         ErrorRecord* error) {
    // The bytes become a JSON string, so data that is not UTF-8 fails the top-level check in
    // finish.
    return finish(Value::string(bytes), error);
}

}  // namespace plastinka::json
