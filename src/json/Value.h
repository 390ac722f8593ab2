#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The JSON value shared by both readers and the writer.
//
// A Value is 16 bytes and immutable. Null, booleans, numbers and strings of
// up to 14 bytes live inside the Value itself; longer strings, decimal texts,
// lists and dictionaries live in reference-counted nodes, so copying a Value
// never copies its content: a track record copied into another list is the
// same record. The readers keep a container's longer strings inside the
// container's own node (one allocation per track record); such a string,
// copied out, keeps its container alive. Values may be handed between
// threads freely (the counts are atomic); nothing ever changes a built value.
namespace plastinka::json::detail {
struct Node;
class ValueStack;
}  // namespace plastinka::json::detail

namespace plastinka::json {

enum class Kind : std::uint8_t { Null, Boolean, Number, String, List, Dictionary };

// How a number was read or made. Every kind answers both its integer value
// and its decimal text form.
enum class NumberKind : std::uint8_t { Int32, UInt64, Int64, Double, Decimal };

struct Member;

class Value {
  public:
    // The null value (distinct from "no value", which is an empty optional).
    Value() noexcept { clearRaw(); }
    Value(const Value& other) noexcept {
        std::memcpy(raw_, other.raw_, sizeof raw_);
        if (hasNode()) retainNode();
    }
    Value(Value&& other) noexcept {
        std::memcpy(raw_, other.raw_, sizeof raw_);
        other.clearRaw();
    }
    Value& operator=(const Value& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    ~Value() {
        if (hasNode()) releaseNode();
    }

    static Value null() { return Value(); }
    static Value boolean(bool value);
    static Value int32(std::int32_t value);
    static Value uint64(std::uint64_t value);
    static Value int64(std::int64_t value);
    // A finite double; writing a non-finite one fails.
    static Value real(double value);
    // An arbitrary-precision decimal kept as its exact text. The text must be
    // a decimal number ("-12.50", "1.5e300", ".5"); it is kept in JSON form
    // (a missing integer part becomes "0", leading zeros go). Nothing when the
    // text is not a number.
    static std::optional<Value> decimal(std::string_view text);
    // A decimal from text already in JSON number form (no check).
    static Value decimalFromJsonNumber(std::string_view text);
    // The smallest signed kind that holds the value (int32, else int64).
    static Value integer(std::int64_t value);
    static Value string(std::string_view text);
    static Value list(std::span<const Value> items);
    static Value list(std::vector<Value>&& items);
    // Members in any order; of duplicate keys the last one wins.
    static Value dictionary(std::span<const std::pair<std::string, Value>> members);
    static Value dictionary(std::initializer_list<std::pair<std::string, Value>> members);

    Kind kind() const noexcept { return kindOfTag(tag()); }
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isBoolean() const noexcept { return kind() == Kind::Boolean; }
    bool isNumber() const noexcept { return kind() == Kind::Number; }
    bool isString() const noexcept { return kind() == Kind::String; }
    bool isList() const noexcept { return kind() == Kind::List; }
    bool isDictionary() const noexcept { return kind() == Kind::Dictionary; }

    // Booleans: the value; numbers: not zero; everything else false.
    bool asBool() const noexcept;

    // Numbers only (booleans answer Int32). Undefined kinds answer Int32.
    NumberKind numberKind() const noexcept;
    // The integer value of a number or boolean (true 1, false 0), truncated
    // toward zero and clamped to the range; 0 for other kinds.
    std::int64_t integerValue() const noexcept;
    std::uint64_t unsignedValue() const noexcept;
    double doubleValue() const noexcept;
    // The decimal text of a number: integers as plain digits with a leading
    // "-" when negative, doubles in their shortest round-trip form, decimals
    // as their exact text. Booleans give "1" / "0". Empty for other kinds.
    std::string numberText() const;

    // The text of a string (empty for other kinds). Valid while this value
    // (or a copy of it) lives.
    std::string_view asString() const noexcept;

    // The items of a list (empty for other kinds).
    std::span<const Value> asList() const noexcept;
    // The members of a dictionary, in no particular order (empty for others).
    std::span<const Member> asDictionary() const noexcept;
    // Number of list items or dictionary members; 0 for other kinds.
    std::size_t size() const noexcept;

    // The value under `key` in a dictionary, or nullptr (also for other
    // kinds). The pointer is valid while the dictionary lives.
    const Value* find(std::string_view key) const noexcept;
    // The same as a copy, or nothing.
    std::optional<Value> get(std::string_view key) const;

    // The value's text form, as a format's "%@" shows it: a string's text, a
    // number's decimal text, "1" / "0" for booleans, "<null>" for null, and
    // the typed text form for lists and dictionaries.
    std::string textForm() const;

    // Whether both are the very same stored list, dictionary or string node
    // (or equal inline values).
    bool sameAs(const Value& other) const noexcept;

    // Deep equality: numbers compare by numeric value whatever their kind
    // (int32 5 equals uint64 5 and decimal "5.0"); booleans only equal
    // booleans; dictionaries compare without regard to member order.
    friend bool operator==(const Value& a, const Value& b);

  private:
    friend class detail::ValueStack;
    friend struct detail::Node;

    enum Tag : std::uint8_t {
        TagNull = 0,
        TagFalse,
        TagTrue,
        TagInt32,
        TagUInt64,
        TagInt64,
        TagDouble,
        TagDecimal,      // node
        TagShortString,  // inline, length in raw_[1]
        TagLongString,   // node
        TagList,         // node
        TagDictionary,   // node
        // A string stored inside the list or dictionary node that holds it
        // (readers put a container's strings in its own allocation); the
        // value counts on that node.
        TagSliceString,
        // Readers only, while a container is open: a string not yet stored,
        // in the input (pointer) or the reader's staging bytes (offset);
        // length in raw_[4..7].
        TagPendingInput,
        TagPendingStaged,
    };

    static constexpr Kind kindOfTag(std::uint8_t tag) noexcept {
        constexpr Kind kinds[] = {Kind::Null,   Kind::Boolean, Kind::Boolean, Kind::Number,
                                  Kind::Number, Kind::Number,  Kind::Number,  Kind::Number,
                                  Kind::String, Kind::String,  Kind::List,    Kind::Dictionary,
                                  Kind::String, Kind::String,  Kind::String};
        return kinds[tag];
    }

  public:
    static constexpr std::size_t kShortStringCapacity = 14;

    // Low-level constructors used by the readers (no checks).
    static Value shortString(const char* bytes, std::size_t length) noexcept {
        Value v;
        writeShortString(v.raw_, bytes, length);
        return v;
    }
    // Writes a short string's tag, length and bytes into a zeroed value's raw
    // bytes. Fixed-size copies (two overlapping ones) instead of a call.
    static void writeShortString(unsigned char* raw, const char* bytes,
                                 std::size_t length) noexcept {
        raw[0] = TagShortString;
        raw[1] = static_cast<unsigned char>(length);
        unsigned char* to = raw + 2;
        if (length >= 8) {
            std::memcpy(to, bytes, 8);
            std::memcpy(to + length - 8, bytes + length - 8, 8);
        } else if (length >= 4) {
            std::memcpy(to, bytes, 4);
            std::memcpy(to + length - 4, bytes + length - 4, 4);
        } else if (length > 0) {
            to[0] = static_cast<unsigned char>(bytes[0]);
            to[length / 2] = static_cast<unsigned char>(bytes[length / 2]);
            to[length - 1] = static_cast<unsigned char>(bytes[length - 1]);
        }
    }
    static Value fromNode(detail::Node* node, std::uint8_t tag) noexcept {
        Value v;
        v.raw_[0] = tag;
        std::memcpy(v.raw_ + 8, &node, sizeof node);
        return v;
    }
    // The raw 16 bytes; two inline values are equal exactly when these are.
    const unsigned char* rawBytes() const noexcept { return raw_; }

  private:
    std::uint8_t tag() const noexcept { return raw_[0]; }
    bool hasNode() const noexcept {
        return tag() == TagDecimal || (tag() >= TagLongString && tag() <= TagSliceString);
    }
    // The node whose count this value holds (a slice's container).
    detail::Node* countedNode() const noexcept;
    detail::Node* node() const noexcept {
        detail::Node* n;
        std::memcpy(&n, raw_ + 8, sizeof n);
        return n;
    }
    template <typename T>
    T payload() const noexcept {
        T t;
        std::memcpy(&t, raw_ + 8, sizeof t);
        return t;
    }
    template <typename T>
    void setPayload(T t) noexcept {
        std::memcpy(raw_ + 8, &t, sizeof t);
    }
    void clearRaw() noexcept { std::memset(raw_, 0, sizeof raw_); }
    void retain() const noexcept {
        if (hasNode()) retainNode();
    }
    void release() noexcept {
        if (hasNode()) releaseNode();
    }
    void retainNode() const noexcept;
    void releaseNode() noexcept;

    alignas(8) unsigned char raw_[16];
};

static_assert(sizeof(Value) == 16);

// One member of a dictionary: its key (always a string) and its value.
struct Member {
    Value key;
    Value value;
    std::string_view name() const noexcept { return key.asString(); }
};

// Builds a dictionary member by member; of duplicate keys the last one wins.
class DictionaryBuilder {
  public:
    DictionaryBuilder& set(std::string_view key, Value value);
    std::size_t size() const { return members_.size(); }
    Value build();

  private:
    std::vector<Value> members_;  // key, value, key, value ...
};

// A copy of `dictionary` with `key` set to `value` (added or replaced).
Value withMember(const Value& dictionary, std::string_view key, Value value);

}  // namespace plastinka::json
