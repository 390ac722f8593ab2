/*
 * Drives a JSONScanner over one input; the public entry points differ only in which top-level
 * value they require, and all go through run. Input that is not well-formed UTF-8 without a
 * byte-order mark is converted to UTF-8 first, so the scanner only ever sees UTF-8. The scanner is
 * created on first use and reused, with its data set for each call and cleared afterwards.
 */
#include "json/JSONDeserializer.h"

#include "json/Utf8.h"

namespace plastinka::json {

JSONScanner& JSONDeserializer::scanner() {
    if (!scanner_) scanner_ = std::make_unique<JSONScanner>();
    return *scanner_;
}

std::optional<Value> JSONDeserializer::deserialize(std::string_view bytes, ErrorRecord* error) {
    return run(bytes, error, Top::Any);
}

std::optional<Value> JSONDeserializer::deserialize(const std::string* bytes, ErrorRecord* error) {
    return run(bytes ? std::string_view(*bytes) : std::string_view(), error, Top::Any);
}

std::optional<Value> JSONDeserializer::deserializeAsDictionary(std::string_view bytes,
                                                               ErrorRecord* error) {
    return run(bytes, error, Top::Dictionary);
}

std::optional<Value> JSONDeserializer::deserializeAsArray(std::string_view bytes,
                                                          ErrorRecord* error) {
    return run(bytes, error, Top::Array);
}

std::optional<Value> JSONDeserializer::run(std::string_view bytes, ErrorRecord* error, Top top) {
    if (bytes.empty()) {
        if (error) *error = ErrorRecord{kErrorDomain, kNothingToScan, "", {}};
        return std::nullopt;
    }

    // UTF-8 input that is well-formed and has no byte-order mark is scanned
    // where it lies; anything else is decoded into UTF-8 first.
    std::optional<std::string> decoded;
    std::string_view text = bytes;
    TextEncoding encoding = detectEncoding(bytes);
    bool plainUtf8 = encoding == TextEncoding::UTF8 && !bytes.starts_with("\xEF\xBB\xBF") &&
                     utf8::firstInvalid(bytes) == std::string_view::npos;
    if (!plainUtf8) {
        decoded = toUtf8(bytes, encoding);
        // The fallback encoding is tried only after the detected one fails to convert. An empty
        // conversion also counts as a failure.
        if (!decoded && allowedEncoding) decoded = toUtf8(bytes, *allowedEncoding);
        if (!decoded || decoded->empty()) {
            if (error) {
                // This scanner is over the raw bytes at location 0, so the record's snippet shows
                // the first bytes of the input.
                JSONScanner at(bytes);
                *error = at.makeError(JSONScanner::NotEncodedProperly,
                                      "Could not scan data. Data wasn't encoded properly?");
            }
            return std::nullopt;
        }
        text = *decoded;
    }

    JSONScanner& scan = scanner();
    scan.setData(text);
    scan.nullObject = nullObject;
    scan.options = options;
    std::optional<Value> value;
    bool ok;
    switch (top) {
        case Top::Dictionary:
            // The Any case needs no skip, because scanValue skips whitespace itself.
            // scanDictionary and scanArray expect the bracket right at the scan location.
            scan.skipWhitespace();
            ok = scan.scanJSONDictionary(value, error);
            break;
        case Top::Array:
            scan.skipWhitespace();
            ok = scan.scanJSONArray(value, error);
            break;
        default:
            ok = scan.scanJSONObject(value, error);
            break;
    }
    // The scanner's view may point into `decoded`, which is destroyed on return. Clearing the data
    // leaves the scanner with no view into freed memory.
    scan.setData({});
    if (!ok) return std::nullopt;
    return value;
}

std::optional<Value> deserialize(std::string_view bytes, ErrorRecord* error) {
    JSONDeserializer deserializer;
    return deserializer.deserialize(bytes, error);
}

}  // namespace plastinka::json
