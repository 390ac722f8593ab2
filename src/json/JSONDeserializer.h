#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/JSONScanner.h"
#include "json/TextEncoding.h"
#include "json/Value.h"
#include "platform/ErrorRecord.h"

namespace plastinka::json {

// The scanning reader, used for the player's own files (offline.json,
// offline_pl.json and the playlist files). It accepts any value at the top
// level, a trailing comma in objects and arrays, passes unknown escapes
// through, and ignores whatever follows the first complete value. Nesting
// deeper than 512 containers fails. Make one per input.
class JSONDeserializer {
  public:
    static constexpr const char* kErrorDomain = "JSONDeserializerErrorDomain";
    static constexpr long kNothingToScan = -11;

    enum Option : unsigned { MutableContainers = 1u << 0, MutableLeaves = 1u << 1 };

    static JSONDeserializer deserializer() { return JSONDeserializer(); }

    // The value, or nothing with `error` filled when given. An input that is
    // missing (null pointer) or empty fails with code -11 of kErrorDomain;
    // every other failure is a JSONScanner record with the location keys.
    // A top-level "true"/"false"/"null" that does not match gives nothing
    // and leaves `error` untouched.
    std::optional<Value> deserialize(std::string_view bytes, ErrorRecord* error = nullptr);
    std::optional<Value> deserialize(const std::string* bytes, ErrorRecord* error = nullptr);
    // The same, requiring an object (or an array) at the top level.
    std::optional<Value> deserializeAsDictionary(std::string_view bytes,
                                                 ErrorRecord* error = nullptr);
    std::optional<Value> deserializeAsArray(std::string_view bytes, ErrorRecord* error = nullptr);

    // Values are immutable whatever the options say; kept for callers.
    unsigned options = 0;
    // Put for "null" in the input.
    Value nullObject;
    // Tried when the input is not valid in the encoding its first bytes tell.
    std::optional<TextEncoding> allowedEncoding;

    JSONScanner& scanner();

  private:
    enum class Top { Any, Dictionary, Array };
    std::optional<Value> run(std::string_view bytes, ErrorRecord* error, Top top);

    std::unique_ptr<JSONScanner> scanner_;
};

// Reads one file's content with a fresh scanning reader.
std::optional<Value> deserialize(std::string_view bytes, ErrorRecord* error = nullptr);

}  // namespace plastinka::json
