#include "json/JSONSerializer.h"

#include <charconv>
#include <cmath>

#include "json/NumberText.h"
#include "json/TypedText.h"
#include "json/Utf8.h"

namespace plastinka::json {

namespace {

bool isUtf8(std::string_view text) { return utf8::firstInvalid(text) == std::string_view::npos; }

const char* typeName(const Value& value) {
    switch (value.kind()) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "boolean";
        case Kind::Number:
            return "number";
        case Kind::String:
            return "string";
        case Kind::List:
            return "list";
        case Kind::Dictionary:
            return "dictionary";
    }
    return "value";
}

// What each byte becomes inside a string: 0 unchanged, else the letter after
// the backslash ('0' stands for \u0000).
struct EscapeTable {
    char letter[256] = {};
    constexpr EscapeTable() {
        letter[0] = '0';
        letter[static_cast<unsigned char>('\b')] = 'b';
        letter[static_cast<unsigned char>('\t')] = 't';
        letter[static_cast<unsigned char>('\n')] = 'n';
        letter[static_cast<unsigned char>('\f')] = 'f';
        letter[static_cast<unsigned char>('\r')] = 'r';
        letter[static_cast<unsigned char>('"')] = '"';
        letter[static_cast<unsigned char>('\\')] = '\\';
    }
};
constexpr EscapeTable kEscapes;

// Integer-valued numbers keep a point so that they read back as what they
// are ("1" of a double becomes "1.0", "1e+300" becomes "1.0e+300").
void appendWithPoint(std::string& out, std::string_view text) {
    if (text.find('.') != std::string_view::npos) {
        out.append(text);
        return;
    }
    std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos) {
        out.append(text);
        out.append(".0");
    } else {
        out.append(text.substr(0, e));
        out.append(".0");
        out.append(text.substr(e));
    }
}

}  // namespace

bool JSONSerializer::isValidJSONObject(const Value& value) {
    if (value.isNumber() && value.numberKind() == NumberKind::Double) {
        return std::isfinite(value.doubleValue());
    }
    if (value.isString()) return isUtf8(value.asString());
    return true;
}

bool JSONSerializer::appendNumber(std::string& out, const Value& value) {
    if (value.isBoolean()) {
        out.append(value.asBool() ? "true" : "false");
        return true;
    }
    switch (value.numberKind()) {
        case NumberKind::Int32:
        case NumberKind::Int64: {
            char buffer[24];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, value.integerValue());
            out.append(buffer, r.ptr);
            return true;
        }
        case NumberKind::UInt64: {
            char buffer[24];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, value.unsignedValue());
            out.append(buffer, r.ptr);
            return true;
        }
        case NumberKind::Double: {
            double d = value.doubleValue();
            if (!std::isfinite(d)) return false;
            char buffer[40];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
            appendWithPoint(out,
                            std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
            return true;
        }
        case NumberKind::Decimal:
            appendWithPoint(out, value.numberText());
            return true;
    }
    return false;
}

void JSONSerializer::appendString(std::string& out, std::string_view text) const {
    const bool escapeSlash = options & EscapeSlashes;
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && kEscapes.letter[static_cast<unsigned char>(*p)] == 0 &&
               !(escapeSlash && *p == '/')) {
            ++p;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
        char letter = *p == '/' ? '/' : kEscapes.letter[static_cast<unsigned char>(*p)];
        if (letter == '0') {
            out.append("\\u0000");
        } else {
            out.push_back('\\');
            out.push_back(letter);
        }
        ++p;
    }
    out.push_back('"');
}

bool JSONSerializer::append(std::string& out, const Value& value) const {
    switch (value.kind()) {
        case Kind::Null:
            out.append("null");
            return true;
        case Kind::Boolean:
        case Kind::Number:
            return appendNumber(out, value);
        case Kind::String:
            if (!isUtf8(value.asString())) return false;
            appendString(out, value.asString());
            return true;
        case Kind::List: {
            out.push_back('[');
            bool first = true;
            for (const Value& item : value.asList()) {
                if (!first) out.push_back(',');
                first = false;
                if (!append(out, item)) return false;
            }
            out.push_back(']');
            return true;
        }
        case Kind::Dictionary: {
            out.push_back('{');
            bool first = true;
            for (const Member& member : value.asDictionary()) {
                if (!first) out.push_back(',');
                first = false;
                if (!isUtf8(member.name())) return false;
                appendString(out, member.name());
                out.push_back(':');
                if (!append(out, member.value)) return false;
            }
            out.push_back('}');
            return true;
        }
    }
    return false;
}

std::optional<std::string> JSONSerializer::finish(const Value& value, ErrorRecord* error) {
    if (!isValidJSONObject(value)) {
        if (error) {
            *error =
                ErrorRecord{kErrorDomain,
                            kErrorCode,
                            std::string("Cannot serialize data of type '") + typeName(value) + "'",
                            {}};
        }
        return std::nullopt;
    }
    std::string out;
    out.reserve(256);
    if (!append(out, value)) {
        if (error) {
            *error = ErrorRecord{kErrorDomain,
                                 kErrorCode,
                                 "Could not serialize object '" + toTypedText(value) + "'",
                                 {}};
        }
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> JSONSerializer::serializeObject(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeNull(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeNumber(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeString(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeArray(const Value& value, ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeDictionary(const Value& value,
                                                               ErrorRecord* error) {
    return finish(value, error);
}

std::optional<std::string> JSONSerializer::serializeData(std::string_view bytes,
                                                         ErrorRecord* error) {
    return finish(Value::string(bytes), error);
}

}  // namespace plastinka::json
