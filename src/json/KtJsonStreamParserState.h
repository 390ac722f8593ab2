/*
 * Defines the stream parser's states as a constant table indexed by Id; each entry holds a bitmask
 * of accepted tokens, a class name and a message name. The parser keeps a stack of Ids and looks
 * each one up through shared(). It asks shouldAcceptToken before consuming a token and
 * shouldTransitionTo afterwards to get the new top of the stack. When a container closes it asks
 * the state below instead, so a nested value advances its parent. Complete and Error accept
 * nothing and make the parser stop with the matching status.
 */
#pragma once

#include <cstdint>

#include "json/KtJsonToken.h"

namespace plastinka::json {

// What the stream parser answers for the input it was given.
enum class KtJsonStreamParserStatus : std::uint8_t { Complete, WaitingForData, Error };

// The states of the stream parser. Each state class has one shared instance
// (made at compile time, so it is the same on every thread); a state answers
// which tokens it accepts, whether the parser must stop (and with what
// outcome), which state replaces it after a token, whether a string is an
// object key, and its name for messages.
class KtJsonStreamParserState {
  public:
    // The enumerators double as indexes into kKtJsonStreamParserStates, so their order must match
    // the table's entries one for one; otherwise shared() returns the wrong state.
    enum class Id : std::uint8_t {
        Start,
        Complete,
        Error,
        ObjectStart,
        ObjectGotKey,
        ObjectSeparator,
        ObjectGotValue,
        ObjectNeedKey,
        ArrayStart,
        ArrayGotValue,
        ArrayNeedValue,
    };

    // accepts_ is an OR of tokenBit values: for ArrayGotValue it is tokenBit(ArrayEnd) |
    // tokenBit(Separator) = 32 | 128 = 160, so a Number token (bit 512) gives 0 and is refused.
    bool shouldAcceptToken(KtJsonToken token) const { return (accepts_ & tokenBit(token)) != 0; }
    // Only Complete and Error stop the loop; both have an empty accept mask, so no token could
    // follow them anyway.
    bool parserShouldStop() const { return id_ == Id::Complete || id_ == Id::Error; }
    KtJsonStreamParserStatus parserShouldReturn() const {
        return id_ == Id::Complete ? KtJsonStreamParserStatus::Complete
                                   : KtJsonStreamParserStatus::Error;
    }
    // The state that replaces this one at the top of the stack after `token`
    // (itself when the token changes nothing).
    Id shouldTransitionTo(KtJsonToken token) const;
    // A string read in one of these two states is an object key; on this answer the stream parser
    // passes an unescaped string to foundObjectKey instead of foundString.
    bool needKey() const { return id_ == Id::ObjectStart || id_ == Id::ObjectNeedKey; }
    const char* name() const { return name_; }
    const char* className() const { return className_; }
    Id id() const { return id_; }

    static const KtJsonStreamParserState& shared(Id id);

    // constexpr, so the whole table below is a constant built at compile time.
    constexpr KtJsonStreamParserState(Id id, const char* className, const char* name,
                                      std::uint32_t accepts)
        : id_(id), accepts_(accepts), className_(className), name_(name) {}

  private:
    Id id_;
    std::uint32_t accepts_;
    const char* className_;
    const char* name_;
};

namespace stateTokens {
// Tokens that can begin a value, used by the three states that expect one.
inline constexpr std::uint32_t kValue =
    tokenBit(KtJsonToken::ObjectStart) | tokenBit(KtJsonToken::ArrayStart) |
    tokenBit(KtJsonToken::String) | tokenBit(KtJsonToken::Number) | tokenBit(KtJsonToken::True) |
    tokenBit(KtJsonToken::False) | tokenBit(KtJsonToken::Null);
}

inline constexpr KtJsonStreamParserState kKtJsonStreamParserStates[] = {
    {KtJsonStreamParserState::Id::Start, "KtJsonStreamParserStateStart",
     "before outer-most array or object",
     tokenBit(KtJsonToken::ObjectStart) | tokenBit(KtJsonToken::ArrayStart)},
    {KtJsonStreamParserState::Id::Complete, "KtJsonStreamParserStateComplete",
     "after outer-most array or object", 0},
    {KtJsonStreamParserState::Id::Error, "KtJsonStreamParserStateError", "in error", 0},
    {KtJsonStreamParserState::Id::ObjectStart, "KtJsonStreamParserStateObjectStart",
     "at beginning of object", tokenBit(KtJsonToken::ObjectEnd) | tokenBit(KtJsonToken::String)},
    {KtJsonStreamParserState::Id::ObjectGotKey, "KtJsonStreamParserStateObjectGotKey",
     "after object key", tokenBit(KtJsonToken::KeyValueSeparator)},
    {KtJsonStreamParserState::Id::ObjectSeparator, "KtJsonStreamParserStateObjectSeparator",
     "as object value", stateTokens::kValue},
    {KtJsonStreamParserState::Id::ObjectGotValue, "KtJsonStreamParserStateObjectGotValue",
     "after object value", tokenBit(KtJsonToken::ObjectEnd) | tokenBit(KtJsonToken::Separator)},
    {KtJsonStreamParserState::Id::ObjectNeedKey, "KtJsonStreamParserStateObjectNeedKey",
     "in place of object key", tokenBit(KtJsonToken::String)},
    {KtJsonStreamParserState::Id::ArrayStart, "KtJsonStreamParserStateArrayStart", "at array start",
     stateTokens::kValue | tokenBit(KtJsonToken::ArrayEnd)},
    {KtJsonStreamParserState::Id::ArrayGotValue, "KtJsonStreamParserStateArrayGotValue",
     "after array value", tokenBit(KtJsonToken::ArrayEnd) | tokenBit(KtJsonToken::Separator)},
    {KtJsonStreamParserState::Id::ArrayNeedValue, "KtJsonStreamParserStateArrayNeedValue",
     "as array value", stateTokens::kValue},
};

// The Id is cast straight to an index with no range check, so it must be one of the enumerators
// above.
inline const KtJsonStreamParserState& KtJsonStreamParserState::shared(Id id) {
    return kKtJsonStreamParserStates[static_cast<int>(id)];
}

// Trace for {"a":1}: Start is stored below ObjectStart; "a" gives ObjectGotKey, ':' gives
// ObjectSeparator, 1 gives ObjectGotValue, and '}' pops back to Start, whose transition yields
// Complete.
inline KtJsonStreamParserState::Id KtJsonStreamParserState::shouldTransitionTo(
    KtJsonToken token) const {
    switch (id_) {
        case Id::Start:
            return Id::Complete;  // the outermost container closed
        case Id::ObjectStart:
        case Id::ObjectNeedKey:
            return token == KtJsonToken::String ? Id::ObjectGotKey : id_;
        case Id::ObjectGotKey:
            return token == KtJsonToken::KeyValueSeparator ? Id::ObjectSeparator : id_;
        // Any token ends the value here, including the end of a nested container, which the parser
        // asks of this state after popping back to it.
        case Id::ObjectSeparator:
            return Id::ObjectGotValue;
        case Id::ObjectGotValue:
            return token == KtJsonToken::Separator ? Id::ObjectNeedKey : id_;
        // Likewise, a nested array or object closing over one of these states counts as one array
        // value.
        case Id::ArrayStart:
        case Id::ArrayNeedValue:
            return Id::ArrayGotValue;
        case Id::ArrayGotValue:
            return token == KtJsonToken::Separator ? Id::ArrayNeedValue : id_;
        // Complete and Error never change.
        default:
            return id_;
    }
}

// The state classes, each naming its shared instance.
#define PLASTINKA_KT_STATE(Class, IdName)                                                \
    struct Class {                                                                       \
        static const KtJsonStreamParserState& sharedInstance() {                         \
            return KtJsonStreamParserState::shared(KtJsonStreamParserState::Id::IdName); \
        }                                                                                \
    };
// Each class's name matches the className string of its table entry, which the parser logs when a
// token is refused.
PLASTINKA_KT_STATE(KtJsonStreamParserStateStart, Start)
PLASTINKA_KT_STATE(KtJsonStreamParserStateComplete, Complete)
PLASTINKA_KT_STATE(KtJsonStreamParserStateError, Error)
PLASTINKA_KT_STATE(KtJsonStreamParserStateObjectStart, ObjectStart)
PLASTINKA_KT_STATE(KtJsonStreamParserStateObjectGotKey, ObjectGotKey)
PLASTINKA_KT_STATE(KtJsonStreamParserStateObjectSeparator, ObjectSeparator)
PLASTINKA_KT_STATE(KtJsonStreamParserStateObjectGotValue, ObjectGotValue)
PLASTINKA_KT_STATE(KtJsonStreamParserStateObjectNeedKey, ObjectNeedKey)
PLASTINKA_KT_STATE(KtJsonStreamParserStateArrayStart, ArrayStart)
PLASTINKA_KT_STATE(KtJsonStreamParserStateArrayGotValue, ArrayGotValue)
PLASTINKA_KT_STATE(KtJsonStreamParserStateArrayNeedValue, ArrayNeedValue)
#undef PLASTINKA_KT_STATE

}  // namespace plastinka::json
