#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/Value.h"

// The reference-counted storage behind long strings, decimal texts, lists and
// dictionaries. Internal to the JSON layer.
namespace plastinka::json::detail {

struct Node {
    std::atomic<std::uint32_t> refs{1};
    std::uint8_t tag = 0;
    // Dictionaries with many members keep them sorted by key for lookup.
    bool sorted = false;
    // Bytes of a string, items of a list, members of a dictionary.
    std::size_t count = 0;

    char* chars() { return reinterpret_cast<char*>(this + 1); }
    const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
    std::string_view text() const { return {chars(), count}; }
    Value* items() { return reinterpret_cast<Value*>(this + 1); }
    const Value* items() const { return reinterpret_cast<const Value*>(this + 1); }
    Member* members() { return reinterpret_cast<Member*>(this + 1); }
    const Member* members() const { return reinterpret_cast<const Member*>(this + 1); }

    // A node of `tag` with room for `count` bytes (strings, with a zero
    // after them) or values (lists: count values; dictionaries: count
    // members), and `extra` bytes after them for the strings of a container.
    // The values are left unconstructed: the caller moves them in raw.
    static Node* make(std::uint8_t tag, std::size_t count, std::size_t extra = 0);
    static Node* makeText(std::uint8_t tag, std::string_view text);
    static void destroy(Node* node) noexcept;
};

static_assert(sizeof(Node) == 16);

// A string kept inside its container's node: where the node starts (bytes
// back from this header), the length, then the bytes.
struct SliceHeader {
    std::uint32_t ownerOffset;
    std::uint32_t length;
    const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
    Node* owner() const {
        return reinterpret_cast<Node*>(
            const_cast<char*>(reinterpret_cast<const char*>(this) - ownerOffset));
    }
    // Bytes a slice of `length` takes, keeping the next header aligned.
    static std::size_t footprint(std::size_t length) {
        return (sizeof(SliceHeader) + length + 7) & ~std::size_t(7);
    }
};

// Dictionaries above this size are sorted by key and searched by halving;
// smaller ones are searched in order.
inline constexpr std::size_t kLinearDictionaryLimit = 16;

}  // namespace plastinka::json::detail
