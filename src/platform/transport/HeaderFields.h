#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plastinka::inline platform::inline transport {

// HTTP header fields by name, names compared without regard to case as HTTP
// wants; kept in name order, each name once. A sorted list rather than a
// tree: a request or response carries a handful of fields, and a list is one
// allocation to build or copy where a tree is one per field.
class HeaderFields {
  public:
    using value_type = std::pair<std::string, std::string>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    HeaderFields() = default;
    HeaderFields(std::initializer_list<value_type> fields);

    iterator begin() { return fields_.begin(); }
    iterator end() { return fields_.end(); }
    const_iterator begin() const { return fields_.begin(); }
    const_iterator end() const { return fields_.end(); }
    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }
    void reserve(std::size_t count) { fields_.reserve(count); }

    iterator find(std::string_view name);
    const_iterator find(std::string_view name) const;
    std::size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
    // Throws std::out_of_range for a missing name.
    const std::string& at(std::string_view name) const;
    // The value of `name`, added empty when missing.
    std::string& operator[](std::string_view name);
    // Adds the field unless the name is there; true when added.
    std::pair<iterator, bool> emplace(std::string name, std::string value);
    std::size_t erase(std::string_view name);

    // Same names (in the same spelling) with the same values.
    bool operator==(const HeaderFields& other) const = default;

  private:
    iterator lowerBound(std::string_view name);
    std::vector<value_type> fields_;
};

// Orders header names without regard to ASCII case.
bool headerNameLess(std::string_view a, std::string_view b);

}  // namespace plastinka::platform::transport
