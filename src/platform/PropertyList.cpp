/*
 * Converts between property-list bytes and the Value tree through libplist. parse() rejects empty,
 * oversized and unrecognized input, lets libplist build a node tree held by a Node guard, then
 * copies it into Values with fromNode(), which recurses through arrays and dictionaries. toXml()
 * goes the other way: toNode() builds a fresh libplist tree from a Value, which is serialized and
 * then freed. Failures fill an ErrorRecord in kErrorDomain, and readFile() adds the path to it.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/Files.h"

namespace plastinka::inline platform::plist {
namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr double kEpochOffset = 978307200.0;

// Owns one libplist tree and frees it when it leaves scope, so each early return from parse()
// releases the tree.
struct Node {
    plist_t node = nullptr;
    ~Node() {
        if (node) plist_free(node);
    }
};

// Any failing nested item discards the whole tree. The root is depth 0, so nesting down to depth
// 512 is accepted.
std::optional<Value> fromNode(plist_t node, int depth) {
    // A malicious file could nest arrays deeply enough to exhaust the stack.
    if (depth > 512) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            // Built from pointer and length, not up to the first NUL byte.
            return Value(std::string(text ? text : "", length));
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return Value(flag != 0);
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            // Negative integers are stored in their two's-complement form.
            return Value(static_cast<std::int64_t>(number));
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return Value(number);
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return Value(Data{std::string(bytes ? bytes : "", length)});
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Whole seconds plus microseconds: 10 s and 500000 µs give 10.5.
            return Value(Date{sec + usec / 1e6});
        }
        case PLIST_ARRAY: {
            Array array;
            uint32_t size = plist_array_get_size(node);
            array.reserve(size);
            for (uint32_t i = 0; i < size; ++i) {
                auto item = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!item) return std::nullopt;
                array.push_back(std::move(*item));
            }
            return Value(std::move(array));
        }
        case PLIST_DICT: {
            Dictionary dictionary;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                // Each key arrives as a copy that is freed here whether or not its value converts;
                // a null item ends the loop.
                plist_dict_next_item(node, iter, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                auto value = fromNode(item, depth + 1);
                std::string name = key ? key : "";
                std::free(key);
                if (!value) {
                    std::free(iter);
                    return std::nullopt;
                }
                // With a repeated key, the later entry replaces the earlier one.
                dictionary[name] = std::move(*value);
            }
            std::free(iter);
            return Value(std::move(dictionary));
        }
        default:
            // Any other node type makes the whole conversion fail.
            return std::nullopt;
    }
}

// Builds a new tree that the caller owns; toXml() wraps it in a Node.
plist_t toNode(const Value& value) {
    struct Visitor {
        plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(std::int64_t n) const {
            return plist_new_uint(static_cast<uint64_t>(n));
        }
        plist_t operator()(double n) const { return plist_new_real(n); }
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        plist_t operator()(const Data& d) const {
            return plist_new_data(d.bytes.data(), d.bytes.size());
        }
        plist_t operator()(const Date& d) const {
            // floor keeps the microsecond part non-negative: -0.5 becomes -1 s and 500000 µs,
            // which fromNode() reads back as -0.5.
            double whole = std::floor(d.secondsSince2001);
            return plist_new_date(static_cast<int32_t>(whole),
                                  static_cast<int32_t>((d.secondsSince2001 - whole) * 1e6));
        }
        plist_t operator()(const Array& a) const {
            plist_t node = plist_new_array();
            for (const auto& item : a) plist_array_append_item(node, toNode(item));
            return node;
        }
        plist_t operator()(const Dictionary& d) const {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : d) plist_dict_set_item(node, key.c_str(), toNode(item));
            return node;
        }
    };
    return std::visit(Visitor{}, value.content);
}

ErrorRecord parseError(const std::string& description) {
    return ErrorRecord{kErrorDomain, 3840, description, {}};
}

// Skips an optional three-byte prefix and then whitespace, and requires '<' next: "\n  <plist"
// passes, "{" does not.
bool looksLikeXml(std::string_view bytes) {
    size_t i = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    return i < bytes.size() && bytes[i] == '<';
}

// "<count> things" summaries of containers and data.
std::string wrapped(const char* before, size_t count, const char* after) {
    // wrapped("(", 3, " items)") gives "(3 items)".
    std::string text(before);
    text.append(std::to_string(count)).append(after);
    return text;
}

}  // namespace

std::string Value::text() const {
    struct Visitor {
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        // Tries precisions 1 to 17 and returns the first text that reads back equal: 0.1 stops at
        // precision 1. NaN never compares equal, so it falls through to the %.17g text.
        std::string operator()(double n) const {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", n);
            // Prefer the shortest text that reads back as the same number.
            for (int precision = 1; precision <= 17; ++precision) {
                char shorter[32];
                std::snprintf(shorter, sizeof shorter, "%.*g", precision, n);
                if (std::strtod(shorter, nullptr) == n) return shorter;
            }
            return buffer;
        }
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(const Data& d) const {
            return wrapped("<", d.bytes.size(), " bytes>");
        }
        std::string operator()(const Date& d) const {
            // Shifts to seconds since 1970 and truncates toward zero, dropping any fraction.
            return std::to_string(static_cast<long long>(d.secondsSince2001 + kEpochOffset));
        }
        std::string operator()(const Array& a) const { return wrapped("(", a.size(), " items)"); }
        std::string operator()(const Dictionary& d) const {
            return wrapped("{", d.size(), " entries}");
        }
    };
    return std::visit(Visitor{}, content);
}

std::optional<Value> parse(std::string_view bytes, ErrorRecord* error) {
    if (bytes.empty()) {
        if (error) *error = parseError("the file is empty");
        return std::nullopt;
    }
    // libplist takes a 32-bit length, so larger input is refused before the casts below.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        if (error) *error = parseError("the file is too large for a property list");
        return std::nullopt;
    }
    // Binary is checked first; only bytes that are not binary must look like XML.
    const bool binary = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!binary && !looksLikeXml(bytes)) {
        if (error) *error = parseError("not a property list: neither XML nor binary");
        return std::nullopt;
    }
    Node root;
    if (binary) {
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root.node);
    } else {
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root.node);
    }
    // A root still null after the call is reported as damaged input.
    if (!root.node) {
        if (error) {
            *error =
                parseError(binary ? "damaged binary property list" : "damaged XML property list");
        }
        return std::nullopt;
    }
    // fromNode() does not say which failure occurred, so depth and unknown types share one
    // description.
    auto value = fromNode(root.node, 0);
    if (!value && error)
        *error = parseError("property list nests too deeply or holds unknown types");
    return value;
}

std::optional<Value> readFile(const std::string& path, ErrorRecord* error) {
    std::string why;
    auto bytes = files::readAll(path, &why);
    if (!bytes) {
        // A read failure carries the reader's own description and the path, with a code distinct
        // from parse errors.
        if (error) *error = ErrorRecord{kErrorDomain, 260, why, {{"path", path}}};
        return std::nullopt;
    }
    auto value = parse(*bytes, error);
    // A parse failure keeps parse()'s description and code and gains the path.
    if (!value && error) error->userInfo["path"] = path;
    return value;
}

std::string toXml(const Value& value) {
    Node root{toNode(value)};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.node, &xml, &length);
    // Built from the returned length; a null result gives an empty string.
    std::string text(xml ? xml : "", length);
    if (xml) plist_to_xml_free(xml);
    return text;
}

}  // namespace plastinka::platform::plist
