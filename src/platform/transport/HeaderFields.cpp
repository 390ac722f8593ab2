/*
 * Keeps header fields in a vector sorted by case-insensitive name. Every lookup and insert
 * binary-searches with lowerBound and then checks the slot it lands on with sameName. As a result
 * each name appears once, in the spelling it was first added with.
 */
#include "platform/transport/HeaderFields.h"

#include <algorithm>
#include <stdexcept>

namespace plastinka::inline platform::inline transport {

namespace {

// ASCII only, as header names are; no locale lookup per character.
inline unsigned char lowerAscii(char c) {
    auto u = static_cast<unsigned char>(c);
    // Example: 'C' (67) becomes 'c' (99). Bytes outside A to Z, including those above 127, are
    // left unchanged.
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

// Compares byte by byte after folding case. When one name is a prefix of the other, the shorter
// sorts first, so "Accept" precedes "accept-encoding".
bool headerNameLess(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = lowerAscii(a[i]), y = lowerAscii(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

HeaderFields::HeaderFields(std::initializer_list<value_type> fields) {
    fields_.reserve(fields.size());
    // Goes through emplace, so a name repeated in the list keeps its first value and later ones
    // are dropped.
    for (const auto& [name, value] : fields) emplace(name, value);
}

HeaderFields::iterator HeaderFields::lowerBound(std::string_view name) {
    return std::lower_bound(fields_.begin(), fields_.end(), name,
                            [](const value_type& field, std::string_view key) {
                                return headerNameLess(field.first, key);
                            });
}

HeaderFields::iterator HeaderFields::find(std::string_view name) {
    auto it = lowerBound(name);
    // lower_bound gives the first field not less than name; that field is a match only if it
    // equals name ignoring case.
    return it != fields_.end() && sameName(it->first, name) ? it : fields_.end();
}

HeaderFields::const_iterator HeaderFields::find(std::string_view name) const {
    // The const_cast only lets the const find reuse the search; find itself changes nothing.
    return const_cast<HeaderFields*>(this)->find(name);
}

const std::string& HeaderFields::at(std::string_view name) const {
    auto it = find(name);
    if (it == end()) throw std::out_of_range("no header field \"" + std::string(name) + "\"");
    return it->second;
}

std::string& HeaderFields::operator[](std::string_view name) {
    // An existing field's value is returned untouched; otherwise an empty value is inserted at its
    // sorted place.
    return emplace(std::string(name), std::string()).first->second;
}

std::pair<HeaderFields::iterator, bool> HeaderFields::emplace(std::string name, std::string value) {
    auto it = lowerBound(name);
    // An existing name in any case wins: emplace("accept", …) after "Accept" returns the old field
    // with false, keeping its spelling and value.
    if (it != fields_.end() && sameName(it->first, name)) return {it, false};
    return {fields_.emplace(it, std::move(name), std::move(value)), true};
}

std::size_t HeaderFields::erase(std::string_view name) {
    auto it = find(name);
    if (it == fields_.end()) return 0;
    fields_.erase(it);
    // A name is held at most once, so the count is 0 or 1.
    return 1;
}

}  // namespace plastinka::platform::transport
