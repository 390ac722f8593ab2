/*
 * Turns a response body held as JSON into the protocol's answer text, either in JSON or in XML.
 * render copies the body's members over the envelope made by envelope. For JSON it wraps the
 * result in a "subsonic-response" object and dumps it. For XML it adds the namespace, and
 * appendElement writes the tree recursively, escaping all text through appendEscaped. Invalid
 * UTF-8 in strings is replaced during dumping instead of raising an error.
 */
#include "Response.h"

namespace plastinka::service::subsonic {
namespace {

// Escapes the five characters XML reserves.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Characters XML 1.0 cannot carry at all become spaces.
                out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'
                           ? ' '
                           : c;
        }
    }
}

// Scalars as XML attribute text: strings as they are, booleans as words.
std::string scalarText(const Json& value) {
    // Numbers and null are written as their JSON text through dump. A string containing invalid
    // UTF-8 is returned as it stands, because only dump applies the replacement.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Works in two passes because attributes must all be in the start tag. First, scalar members
// become attributes, except "value". Then objects become child elements, and each array item
// becomes an element named by the array's key. With no content the element self-closes: {"a": 1}
// under name x gives <x a="1"/>.
void appendElement(std::string& out, const std::string& name, const Json& node) {
    out += '<';
    out += name;
    const Json* text = nullptr;
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            if (value.is_object() || value.is_array()) continue;
            if (key == "value") {
                text = &value;
                continue;
            }
            out += ' ';
            out += key;
            out += "=\"";
            appendEscaped(out, scalarText(value));
            out += '"';
        }
    } else if (!node.is_null()) {
        // A scalar reached directly, such as one item of an array of strings, becomes the
        // element's text.
        text = &node;
    }
    std::string inner;
    if (text) appendEscaped(inner, scalarText(*text));
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            if (value.is_object()) {
                appendElement(inner, key, value);
            } else if (value.is_array()) {
                for (const Json& item : value) appendElement(inner, key, item);
            }
        }
    }
    if (inner.empty()) {
        out += "/>";
    } else {
        out += '>';
        out += inner;
        out += "</";
        out += name;
        out += '>';
    }
}

Json envelope(const char* status) {
    Json root = Json::object();
    root["status"] = status;
    root["version"] = kApiVersion;
    root["type"] = kServerType;
    root["serverVersion"] = kServerVersion;
    root["openSubsonic"] = true;
    return root;
}

std::string render(Json root, const Json& body, Format format) {
    // Body members with the same names as envelope fields, such as status, replace them.
    for (const auto& [key, value] : body.items()) root[key] = value;
    if (format == Format::Json) {
        Json whole = Json::object();
        whole["subsonic-response"] = std::move(root);
        return whole.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    // The namespace is added only on the XML path; the JSON answer has already returned without
    // it.
    root["xmlns"] = "http://subsonic.org/restapi";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    appendElement(out, "subsonic-response", root);
    out += '\n';
    return out;
}

}  // namespace

std::string renderOk(const Json& body, Format format) {
    return render(envelope("ok"), body, format);
}

std::string renderError(const ApiError& error, Format format) {
    Json body = Json::object();
    body["error"] = Json{{"code", error.code}, {"message", error.message}};
    return render(envelope("failed"), body, format);
}

std::string contentTypeOf(Format format) {
    // Both content types declare UTF-8, matching the XML declaration written by render.
    return format == Format::Json ? "application/json; charset=utf-8" : "text/xml; charset=utf-8";
}

}  // namespace plastinka::service::subsonic
