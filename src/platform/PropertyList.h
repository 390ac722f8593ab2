#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ErrorRecord.h"

// Property lists: the XML (and binary) key/value file format of the settings
// file. Reading accepts both forms; writing produces XML.
namespace plastinka::inline platform::plist {

struct Value;
using Dictionary = std::map<std::string, Value>;
using Array = std::vector<Value>;

// Raw bytes (<data>) and moments (<date>, seconds since 2001-01-01 UTC) are
// kept as themselves so that a file read and written back loses nothing.
struct Data {
    std::string bytes;
    bool operator==(const Data&) const = default;
};
struct Date {
    double secondsSince2001 = 0;
    bool operator==(const Date&) const = default;
};

struct Value {
    std::variant<std::string, std::int64_t, double, bool, Data, Date, Array, Dictionary> content;

    Value() : content(std::string()) {}
    Value(std::string text) : content(std::move(text)) {}
    Value(const char* text) : content(std::string(text)) {}
    Value(std::int64_t number) : content(number) {}
    Value(double number) : content(number) {}
    Value(bool flag) : content(flag) {}
    Value(Data data) : content(std::move(data)) {}
    Value(Date date) : content(date) {}
    Value(Array array) : content(std::move(array)) {}
    Value(Dictionary dictionary) : content(std::move(dictionary)) {}

    const std::string* string() const { return std::get_if<std::string>(&content); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&content); }
    const Array* array() const { return std::get_if<Array>(&content); }

    // The value as the text that "%@" formatting gives: strings as they are,
    // integers in decimal, reals in their shortest form, booleans as 1/0.
    std::string text() const;

    bool operator==(const Value&) const = default;
};

inline constexpr const char* kErrorDomain = "PropertyListErrorDomain";

// Parses XML or binary property-list bytes. On failure returns nothing and
// sets `error` (domain kErrorDomain, code 3840) with a description that says
// what was wrong.
std::optional<Value> parse(std::string_view bytes, ErrorRecord* error = nullptr);

// Reads and parses a file; a missing or unreadable file is an error too.
std::optional<Value> readFile(const std::string& path, ErrorRecord* error = nullptr);

// The XML form of a value.
std::string toXml(const Value& value);

}  // namespace plastinka::platform::plist
