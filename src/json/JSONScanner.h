#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/DataScanner.h"
#include "json/Value.h"
#include "json/ValueStack.h"
#include "platform/ErrorRecord.h"

namespace plastinka::json {

// The scanning reader's recursive scanner over UTF-8 bytes. Each scan step
// answers whether it succeeded; a step that fails fills `error` (when given)
// with a record of JSONScannerErrorDomain that carries the scan location.
// A step can also succeed without a value: a "true", "false" or "null" that
// does not match.
class JSONScanner : public DataScanner {
  public:
    static constexpr const char* kErrorDomain = "JSONScannerErrorDomain";
    // Containers nested deeper than this fail instead of exhausting the stack.
    static constexpr std::size_t kMaxDepth = 512;

    enum ErrorCode : long {
        NotEncodedProperly = -12,
        CharacterNotValid = -15,
        DictionaryStartMissing = -101,
        DictionaryKeyScanFailed = -102,
        DictionaryKeyNotTerminated = -103,
        DictionaryValueScanFailed = -104,
        DictionaryCloseMissing = -105,
        DictionaryNotTerminated = -106,
        ArrayStartMissing = -201,
        ArrayValueScanFailed = -202,
        ArrayValueIsNull = -203,
        ArrayNotTerminated = -204,
        StringStartMissing = -301,
        StringUnicodeNotDecoded = -302,
        StringUnknownEscape = -303,
        StringNotTerminated = -304,
        NumberScanFailed = -401,
        // Only ever seen inside a container, whose own code is reported.
        NestingTooDeep = -501,
    };

    explicit JSONScanner(std::string_view data = {}) : DataScanner(data) {}

    bool strictEscapeCodes = false;
    // Put for "null" (the null value unless changed).
    Value nullObject;
    // Kept for callers that set it; values are immutable whatever it says.
    unsigned options = 0;

    bool scanJSONObject(std::optional<Value>& out, ErrorRecord* error);
    bool scanJSONDictionary(std::optional<Value>& out, ErrorRecord* error);
    bool scanJSONArray(std::optional<Value>& out, ErrorRecord* error);
    bool scanJSONStringConstant(std::optional<Value>& out, ErrorRecord* error);
    bool scanJSONNumberConstant(std::optional<Value>& out, ErrorRecord* error);

    // A record of this scanner's domain at the current scan location.
    ErrorRecord makeError(long code, const char* description) const;

  private:
    // The value steps push their result on `values_` (containers build from it).
    enum class Scan { Failed, NoValue, Pushed };
    Scan scanValue(ErrorRecord* error);
    bool scanDictionary(ErrorRecord* error);
    bool scanArray(ErrorRecord* error);
    bool scanString(ErrorRecord* error);
    bool scanNumber(ErrorRecord* error);
    bool fail(ErrorRecord* error, long code, const char* description);
    bool failAt(std::size_t location, ErrorRecord* error, long code, const char* description);
    std::optional<Value> popResult(bool ok);

    detail::ValueStack values_;
    std::string decodeBuffer_;
    std::size_t depth_ = 0;
};

}  // namespace plastinka::json
