/*
 * Renders a Value as text that shows types and does not depend on how members are stored. Numbers
 * carry their kind and text, as in int64(42), and dictionary members are sorted by name. Strings
 * and names are quoted, with only quotes, backslashes and control characters escaped.
 * appendTypedText recurses through lists and dictionaries into one output string, and toTypedText
 * starts it from an empty one.
 */
#include "json/TypedText.h"

#include <algorithm>
#include <vector>

namespace plastinka::json {

namespace {

void appendQuoted(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out.append("\\u00");
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

const char* numberKindName(NumberKind kind) {
    switch (kind) {
        case NumberKind::Int32:
            return "int32";
        case NumberKind::UInt64:
            return "uint64";
        case NumberKind::Int64:
            return "int64";
        case NumberKind::Double:
            return "double";
        case NumberKind::Decimal:
            return "decimal";
    }
    // Reached only for a NumberKind value outside the listed cases.
    return "number";
}

}  // namespace

void appendTypedText(std::string& out, const Value& value) {
    switch (value.kind()) {
        case Kind::Null:
            out.append("null");
            return;
        case Kind::Boolean:
            out.append(value.asBool() ? "true" : "false");
            return;
        case Kind::Number:
            out.append(numberKindName(value.numberKind()));
            out.push_back('(');
            out.append(value.numberText());
            out.push_back(')');
            return;
        case Kind::String:
            appendQuoted(out, value.asString());
            return;
        case Kind::List: {
            out.push_back('[');
            bool first = true;
            for (const Value& item : value.asList()) {
                // Commas go only between items, so an empty list prints as [].
                if (!first) out.push_back(',');
                first = false;
                appendTypedText(out, item);
            }
            out.push_back(']');
            return;
        }
        case Kind::Dictionary: {
            // Sorts pointers instead of the members, so the dictionary is neither copied nor
            // reordered. Members with distinct names print in the same order however they are
            // stored.
            std::vector<const Member*> members;
            members.reserve(value.size());
            for (const Member& m : value.asDictionary()) members.push_back(&m);
            // std::string_view compares as unsigned bytes (char_traits<char>).
            std::sort(members.begin(), members.end(),
                      [](const Member* a, const Member* b) { return a->name() < b->name(); });
            out.push_back('{');
            bool first = true;
            for (const Member* m : members) {
                if (!first) out.push_back(',');
                first = false;
                appendQuoted(out, m->name());
                out.push_back(':');
                appendTypedText(out, m->value);
            }
            out.push_back('}');
            return;
        }
    }
}

std::string toTypedText(const Value& value) {
    std::string out;
    appendTypedText(out, value);
    return out;
}

}  // namespace plastinka::json
