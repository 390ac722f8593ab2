#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/Value.h"
#include "platform/ErrorRecord.h"

namespace plastinka::json {

// The writer of the player's own files: compact JSON as UTF-8 bytes, with no
// whitespace anywhere. Strings escape only \b \t \n \f \r, the double quote
// and the backslash (and "/" when EscapeSlashes is set); every other byte,
// other control characters and non-ASCII text included, is written as it is,
// except a zero byte, written as \u0000 so the text is not cut short.
// Booleans are true/false, integers plain digits, other numbers a form with
// a decimal point that the scanning reader reads back to the same value.
// Dictionaries are written in no particular member order.
class JSONSerializer {
  public:
    static constexpr const char* kErrorDomain = "TODO_DOMAIN";
    static constexpr long kErrorCode = -1;

    enum Option : unsigned { EscapeSlashes = 1u << 0 };

    static JSONSerializer serializer() { return JSONSerializer(); }

    // The bytes of `value` (of any kind), or nothing with `error` filled when
    // given: "Cannot serialize data of type '...'" for a value the writer
    // cannot write at the top level (a non-finite number, a string that is
    // not UTF-8), "Could not serialize object '...'" (with the typed text of
    // the whole value) for one inside a list or dictionary.
    std::optional<std::string> serializeObject(const Value& value, ErrorRecord* error = nullptr);

    // The single steps, for a value of their kind.
    std::optional<std::string> serializeNull(const Value& value, ErrorRecord* error = nullptr);
    std::optional<std::string> serializeNumber(const Value& value, ErrorRecord* error = nullptr);
    std::optional<std::string> serializeString(const Value& value, ErrorRecord* error = nullptr);
    std::optional<std::string> serializeArray(const Value& value, ErrorRecord* error = nullptr);
    std::optional<std::string> serializeDictionary(const Value& value,
                                                   ErrorRecord* error = nullptr);
    // Raw bytes are written as the string they hold (they must be UTF-8).
    std::optional<std::string> serializeData(std::string_view bytes, ErrorRecord* error = nullptr);

    // Whether the writer accepts a value of this kind (it does not look
    // inside lists and dictionaries).
    static bool isValidJSONObject(const Value& value);

    unsigned options = 0;

  private:
    class Output;
    bool append(Output& out, const Value& value) const;
    bool appendString(Output& out, std::string_view text) const;
    static bool appendNumber(Output& out, const Value& value);
    std::optional<std::string> finish(const Value& value, ErrorRecord* error);
};

}  // namespace plastinka::json
