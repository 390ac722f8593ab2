/*
 * Reads one complete JSON value from a whole input by connecting a stream parser to an adapter
 * that builds values and to a local delegate that keeps the outermost finished value. Every entry
 * point ends in objectWithData(string_view), which clears the stored value and error first, so
 * nothing from an earlier parse survives a later one. The free parse() makes a fresh reader for
 * each call.
 */
#include "json/KtJsonParser.h"

#include "json/KtJsonStreamParser.h"

namespace plastinka::json {

namespace {

class FoundValue final : public KtJsonStreamParserAdapterDelegate {
  public:
    // The stream parser stops as soon as the outermost container closes, so this is called at most
    // once per parse.
    void foundObject(Value value) override { value_ = std::move(value); }
    std::optional<Value> value_;
};

}  // namespace

std::optional<Value> KtJsonParser::objectWithData(std::string_view bytes) {
    value_.reset();
    error_.clear();
    FoundValue found;
    KtJsonStreamParserAdapter adapter(&found);
    KtJsonStreamParser parser(&adapter, maxDepth_);
    switch (parser.parse(bytes)) {
        case KtJsonStreamParserStatus::Complete:
            value_ = std::move(found.value_);
            return value_;
        // The input ended before the outermost container closed, as with "[1,2".
        case KtJsonStreamParserStatus::WaitingForData:
            error_ = "Didn't find full object before EOF";
            return std::nullopt;
        case KtJsonStreamParserStatus::Error:
            error_ = parser.error();
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Value> KtJsonParser::objectWithData(const std::string* bytes) {
    if (!bytes) {
        value_.reset();
        error_ = "Input was 'nil'";
        return std::nullopt;
    }
    return objectWithData(std::string_view(*bytes));
}

std::optional<Value> KtJsonParser::objectWithString(std::string_view text) {
    return objectWithData(text);
}

std::optional<Value> KtJsonParser::objectWithString(std::string_view text, ErrorRecord* error) {
    auto value = objectWithString(text);
    if (!value && error) {
        *error = ErrorRecord{kErrorDomain, 0, error_, {}};
    }
    return value;
}

std::optional<Value> parse(std::string_view bytes, ErrorRecord* error) {
    KtJsonParser parser;
    return parser.objectWithString(bytes, error);
}

}  // namespace plastinka::json
