#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/Value.h"
#include "platform/ErrorRecord.h"

namespace plastinka::json {

// The streaming reader, used for every answer of the service. It accepts only
// an object or an array at the top level, is strict about escapes and
// numbers, limits nesting to `maxDepth` open containers and ignores whatever
// follows the first complete value. Make one per input (or reuse one on a
// single thread); different readers may run on different threads at once.
class KtJsonParser {
  public:
    static constexpr const char* kErrorDomain = "org.felderan.json.parser.ErrorDomain";

    // The value, or nothing with `error()` saying why.
    std::optional<Value> objectWithData(std::string_view bytes);
    // The same; a null pointer is a missing input ("Input was 'nil'").
    std::optional<Value> objectWithData(const std::string* bytes);
    // Text is UTF-8 already, so this is objectWithData of its bytes.
    std::optional<Value> objectWithString(std::string_view text);
    // As above; on failure also fills `error` (domain kErrorDomain, code 0,
    // the error text as its description) when given.
    std::optional<Value> objectWithString(std::string_view text, ErrorRecord* error);

    unsigned maxDepth() const { return maxDepth_; }
    void setMaxDepth(unsigned maxDepth) { maxDepth_ = maxDepth; }

    // The text of the last failure; empty after a success.
    const std::string& error() const { return error_; }
    // The top-level value found by the last parse.
    const std::optional<Value>& value() const { return value_; }

  private:
    unsigned maxDepth_ = 512;
    std::string error_;
    std::optional<Value> value_;
};

// Reads one service answer with a fresh streaming reader. Safe to call on any
// thread. On failure gives nothing and, when asked, the error record of
// objectWithString(text, error).
std::optional<Value> parse(std::string_view bytes, ErrorRecord* error = nullptr);

}  // namespace plastinka::json
