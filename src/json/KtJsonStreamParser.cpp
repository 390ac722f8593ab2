#include "json/KtJsonStreamParser.h"

#include <charconv>
#include <cstdio>

#include "platform/Log.h"

namespace plastinka::json {

using State = KtJsonStreamParserState;
using Status = KtJsonStreamParserStatus;

KtJsonStreamParser::KtJsonStreamParser(KtJsonStreamParserAdapter* delegate, unsigned maxDepth)
    : delegate_(delegate), maxDepth_(maxDepth), states_(static_cast<std::size_t>(maxDepth) + 1) {
    states_[0] = State::Id::Start;
}

Status KtJsonStreamParser::fail(std::string message) {
    states_[depth_] = State::Id::Error;
    error_ = std::move(message);
    return Status::Error;
}

// Numbers other than short integers (which the parser loop stores itself):
// a real token of at most 6 characters is a double, anything longer a
// decimal kept as its text.
Value KtJsonStreamParser::numberValue(const KtJsonTokeniser& tokeniser) {
    std::string_view text = tokeniser.tokenText();
    if (tokeniser.numberIsReal() && text.size() <= 6) {
        double value = 0.0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // A short real beyond a double's range ("1e999") keeps its text.
        if (result.ec == std::errc()) return Value::real(value);
    }
    return Value::decimalFromJsonNumber(text);
}

Status KtJsonStreamParser::parse(std::string_view data) {
    KtJsonTokeniser tokeniser(data);
    // The depth and the state on top of the stack live in locals while
    // reading; the stack below them and the members are updated on the way
    // in and out of containers and when returning.
    State::Id* stack = states_.data();
    unsigned depth = depth_;
    State::Id top = stack[depth];
    auto leave = [&] {
        depth_ = depth;
        stack[depth] = top;
    };
    for (;;) {
        const State& state = State::shared(top);
        if (state.parserShouldStop()) {
            leave();
            return state.parserShouldReturn();
        }

        KtJsonToken token = tokeniser.next();
        if (token == KtJsonToken::Eof) {
            // A token cut off by the end that could not be accepted however
            // it went on ("5" at the top level) is already wrong.
            KtJsonToken pending = tokeniser.pendingToken();
            if (pending == KtJsonToken::Eof || state.shouldAcceptToken(pending)) {
                leave();
                return Status::WaitingForData;
            }
            token = pending;
        }
        if (token == KtJsonToken::Error) {
            leave();
            return fail(tokeniser.error());
        }

        if (!state.shouldAcceptToken(token)) {
            leave();
            log::info(std::string("STATE: ") + state.className());
            return fail(std::string("Token '") + tokenName(token) + "' not expected " +
                        state.name());
        }

        switch (token) {
            case KtJsonToken::ObjectStart:
            case KtJsonToken::ArrayStart:
                if (depth == maxDepth_) {
                    leave();
                    char buffer[64];
                    std::snprintf(buffer, sizeof buffer, "Parser exceeded max depth of %lu",
                                  static_cast<unsigned long>(maxDepth_));
                    return fail(buffer);
                }
                if (token == KtJsonToken::ObjectStart) {
                    delegate_->parserFoundObjectStart();
                } else {
                    delegate_->parserFoundArrayStart();
                }
                stack[depth++] = top;
                top = token == KtJsonToken::ObjectStart ? State::Id::ObjectStart
                                                        : State::Id::ArrayStart;
                break;
            case KtJsonToken::ObjectEnd:
            case KtJsonToken::ArrayEnd:
                top = State::shared(stack[--depth]).shouldTransitionTo(token);
                if (token == KtJsonToken::ObjectEnd) {
                    delegate_->parserFoundObjectEnd();
                } else {
                    delegate_->parserFoundArrayEnd();
                }
                break;
            case KtJsonToken::KeyValueSeparator:
            case KtJsonToken::Separator:
                top = state.shouldTransitionTo(token);
                break;
            case KtJsonToken::String: {
                // Keys and string values both go on the adapter's stack; the
                // state says which one a string is.
                if (tokeniser.stringHasEscapes()) {
                    char* out = delegate_->stageString(tokeniser.rawString().size());
                    delegate_->foundStagedString(tokeniser.decodeString(out));
                } else if (state.needKey()) {
                    delegate_->foundObjectKey(tokeniser.rawString());
                } else {
                    delegate_->foundString(tokeniser.rawString());
                }
                top = state.shouldTransitionTo(token);
                break;
            }
            case KtJsonToken::Number:
                if (!tokeniser.numberIsReal() && tokeniser.length() <= 11) {
                    // At most 11 characters: the tokeniser's value is exact;
                    // beyond the 32-bit range it is kept as 64 bits.
                    auto magnitude = static_cast<std::int64_t>(tokeniser.integerDigits());
                    delegate_->foundInteger(*tokeniser.tokenText().data() == '-' ? -magnitude
                                                                                 : magnitude);
                } else {
                    delegate_->foundValue(numberValue(tokeniser));
                }
                top = state.shouldTransitionTo(token);
                break;
            case KtJsonToken::True:
            case KtJsonToken::False:
                delegate_->foundValue(Value::boolean(token == KtJsonToken::True));
                top = state.shouldTransitionTo(token);
                break;
            case KtJsonToken::Null:
                delegate_->foundValue(Value::null());
                top = state.shouldTransitionTo(token);
                break;
            default:
                break;
        }
    }
}

}  // namespace plastinka::json
