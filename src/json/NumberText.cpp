/*
 * Converts decimal number texts between forms: exact integers with clamping, doubles through
 * std::from_chars, JSON-normal and canonical spellings, and plain formatting through
 * std::to_chars. split reduces a text to a sign, its significant digits and a power-of-ten
 * exponent, and magnitude and canonicalDecimal work from that. normalizeDecimal instead keeps the
 * digits and exponent as written. decimalToDouble uses both: normalizeDecimal to parse, and split
 * to choose between infinity and zero when the value is out of range.
 */
#include "json/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace plastinka::json::numbers {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal text split into its parts; digits are the significant digits
// (no leading or trailing zeros) and the value is digits * 10^exponent.
struct Parts {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

// Accepts an optional sign and digits with an optional fraction; at least one digit is needed in
// total, so ".5" and "5." pass. An optional exponent must be complete, and any trailing byte gives
// nothing. Trace "-12.50e1": mantissa "1250" with two fraction digits and exponent 1 gives digits
// "125" and exponent 1 - 2 + 1 = 0, so -125.
std::optional<Parts> split(std::string_view text) {
    Parts parts;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        parts.negative = text[i] == '-';
        ++i;
    }
    std::string mantissa;
    std::int64_t fractionDigits = 0;
    bool sawDigit = false;
    while (i < text.size() && isDigit(text[i])) {
        mantissa.push_back(text[i++]);
        sawDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            mantissa.push_back(text[i++]);
            ++fractionDigits;
            sawDigit = true;
        }
    }
    if (!sawDigit) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        // An exponent mark or sign with no digits after it is rejected, either here or by the
        // trailing check below.
        if (i == text.size()) return std::nullopt;
        while (i < text.size() && isDigit(text[i])) {
            // Saturate: an exponent this large means zero or "huge" anyway.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    std::size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos) {
        // An all-zero mantissa gives zero with empty digits and no sign, so "-0.00" and "0" split
        // alike.
        parts.negative = false;
        return parts;  // zero
    }
    std::size_t last = mantissa.find_last_not_of('0');
    parts.digits = mantissa.substr(first, last - first + 1);
    // Each trailing zero dropped from the digits adds one to the exponent, and each fraction digit
    // takes one away.
    parts.exponent =
        exponent - fractionDigits + static_cast<std::int64_t>(mantissa.size() - 1 - last);
    return parts;
}

// |value| truncated toward zero, or nothing when it does not fit 64 bits.
std::optional<std::uint64_t> magnitude(const Parts& parts) {
    // integerDigits counts the digits left of the point. "125" with exponent -1 gives 2, so 12.
    // With exponent 1 it gives 4, and the missing digit is taken as zero, giving 1250.
    if (parts.digits.empty()) return 0;
    std::int64_t integerDigits = static_cast<std::int64_t>(parts.digits.size()) + parts.exponent;
    if (integerDigits <= 0) return 0;
    // More than 20 integer digits cannot fit 64 bits. Exactly 20 digits are checked one by one
    // below.
    if (integerDigits > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (std::int64_t k = 0; k < integerDigits; ++k) {
        unsigned digit = k < static_cast<std::int64_t>(parts.digits.size())
                             ? static_cast<unsigned>(parts.digits[k] - '0')
                             : 0;
        // Stops before value * 10 + digit would pass UINT64_MAX.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::string formatInteger(std::int64_t value) {
    char buffer[24];
    // 24 bytes hold any int64 with its sign (at most 20 characters), so to_chars has room here.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatUnsigned(std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatDouble(double value) {
    // Every NaN, whatever its sign bit, becomes "nan"; infinities keep their sign.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[40];
    // With no format argument, to_chars writes the shortest text that reads back to the same
    // double.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Unlike split, keeps the fraction and exponent exactly as written and trims only the sign and the
// integer part's leading zeros. For example, "+007.50E3" gives "7.50E3", and "1.E5" gives "1E5".
std::optional<std::string> normalizeDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t intStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    std::string_view integerPart = text.substr(intStart, i - intStart);
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        std::size_t fracStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        fraction = text.substr(fracStart, i - fracStart);
    }
    if (integerPart.empty() && fraction.empty()) return std::nullopt;
    std::string_view exponent;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t expStart = i++;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        std::size_t digitsStart = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        // The exponent needs at least one digit after its optional sign.
        if (i == digitsStart) return std::nullopt;
        exponent = text.substr(expStart, i - expStart);
    }
    if (i != text.size()) return std::nullopt;

    std::string out;
    out.reserve(text.size() + 2);
    if (negative) out.push_back('-');
    std::size_t firstNonZero = integerPart.find_first_not_of('0');
    // An empty or all-zero integer part becomes a single '0'.
    if (firstNonZero == std::string_view::npos) {
        out.push_back('0');
    } else {
        out.append(integerPart.substr(firstNonZero));
    }
    if (!fraction.empty()) {
        out.push_back('.');
        out.append(fraction);
    }
    out.append(exponent);
    return out;
}

// Text that is not a decimal gives 0, and values out of range clamp to INT64_MIN or INT64_MAX.
// "-9223372036854775808" still fits, as a magnitude of exactly 2^63.
std::int64_t decimalToInteger(std::string_view text) {
    auto parts = split(text);
    if (!parts) return 0;
    auto m = magnitude(*parts);
    constexpr auto maxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (parts->negative) {
        if (!m || *m > maxPositive + 1) return std::numeric_limits<std::int64_t>::min();
        // Negates in unsigned arithmetic, so a magnitude of exactly 2^63 maps to INT64_MIN.
        return static_cast<std::int64_t>(0 - *m);
    }
    if (!m || *m > maxPositive) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(*m);
}

std::uint64_t decimalToUnsigned(std::string_view text) {
    auto parts = split(text);
    // Negative values and invalid text both give 0; a magnitude too large for 64 bits gives
    // UINT64_MAX.
    if (!parts || parts->negative) return 0;
    auto m = magnitude(*parts);
    return m ? *m : std::numeric_limits<std::uint64_t>::max();
}

double decimalToDouble(std::string_view text) {
    auto normal = normalizeDecimal(text);
    if (!normal) return 0.0;
    double value = 0.0;
    const char* begin = normal->data();
    auto result = std::from_chars(begin, begin + normal->size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity or zero of its sign.
        auto parts = split(text);
        // The value counts as huge when it has integer digits, that is when the digit count plus
        // the exponent is above zero. "1e400" gives 1 + 400 > 0, while "1e-400" gives a negative
        // count and becomes zero.
        bool huge = parts && !parts->digits.empty() &&
                    static_cast<std::int64_t>(parts->digits.size()) + parts->exponent > 0;
        double v = huge ? std::numeric_limits<double>::infinity() : 0.0;
        // The sign comes from the normalized text, so "-1e400" gives negative infinity.
        return (*normal)[0] == '-' ? -v : v;
    }
    return value;
}

// Text that is not a decimal is returned unchanged. Otherwise the result is the significant digits
// with trailing zeros moved into the exponent, so "-1200" gives "-12e2".
std::string canonicalDecimal(std::string_view text) {
    auto parts = split(text);
    if (!parts) return std::string(text);
    if (parts->digits.empty()) return "0";
    std::string out;
    if (parts->negative) out.push_back('-');
    out.append(parts->digits);
    if (parts->exponent != 0) {
        out.push_back('e');
        out.append(formatInteger(parts->exponent));
    }
    return out;
}

}  // namespace plastinka::json::numbers
