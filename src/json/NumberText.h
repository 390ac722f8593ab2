#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text forms of numbers shared by the value model, the readers and the writer.
namespace plastinka::json::numbers {

std::string formatInteger(std::int64_t value);
std::string formatUnsigned(std::uint64_t value);
// The shortest text that reads back to the same double ("1.5", "1e+300").
std::string formatDouble(double value);

// A decimal number text ("-12.50", ".5", "1.E5", "+3") in JSON form: sign
// only when negative, an integer part without leading zeros (at least "0"),
// the fraction only when it has digits, the exponent as written. Nothing
// when the text is not a decimal number.
std::optional<std::string> normalizeDecimal(std::string_view text);

// A decimal text's value truncated toward zero, clamped to the range.
std::int64_t decimalToInteger(std::string_view text);
std::uint64_t decimalToUnsigned(std::string_view text);
double decimalToDouble(std::string_view text);

// The exact value of a decimal text in a form where equal values have equal
// texts ("1.50" and "15e-1" both give "15e-1"; zero gives "0").
std::string canonicalDecimal(std::string_view text);

}  // namespace plastinka::json::numbers
