#pragma once

#include <cstdint>

namespace plastinka::json {

// Tokens of the streaming reader, with the names its messages use.
enum class KtJsonToken : std::uint8_t {
    Eof,    // end of input: the value may continue in more data
    Error,  // the tokeniser's error text says why
    ObjectStart,
    ObjectEnd,
    ArrayStart,
    ArrayEnd,
    KeyValueSeparator,
    Separator,
    String,
    Number,
    True,
    False,
    Null,
};

inline constexpr int kKtJsonTokenCount = 13;

constexpr std::uint32_t tokenBit(KtJsonToken token) { return 1u << static_cast<unsigned>(token); }

constexpr const char* tokenName(KtJsonToken token) {
    switch (token) {
        case KtJsonToken::ObjectStart:
            return "start of object";
        case KtJsonToken::KeyValueSeparator:
            return "key-value separator";
        case KtJsonToken::ObjectEnd:
            return "end of object";
        case KtJsonToken::ArrayStart:
            return "start of array";
        case KtJsonToken::ArrayEnd:
            return "end of array";
        case KtJsonToken::Separator:
            return "value separator";
        case KtJsonToken::String:
            return "string";
        case KtJsonToken::Number:
            return "number";
        case KtJsonToken::True:
        case KtJsonToken::False:
            return "boolean";
        case KtJsonToken::Null:
            return "null";
        case KtJsonToken::Eof:
            return "end of input";
        case KtJsonToken::Error:
            return "error";
    }
    return "";
}

}  // namespace plastinka::json
