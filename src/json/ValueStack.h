#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "json/Node.h"
#include "json/Value.h"

// A stack of values from which the readers build containers: the items of an
// open list, or the keys and values of an open dictionary, are pushed in
// order and moved into their node in one step when the container closes.
// Values are moved as raw bytes (a Value owns at most one counted pointer and
// has no address-dependent state), so building costs no count changes.
//
// Strings longer than a Value holds wait as references to the input (which
// must stay until the reading ends) or to the staging bytes (decoded
// strings), and are copied into the node of the container that closes over
// them, so a record and its strings take one allocation.
namespace plastinka::json::detail {

class ValueStack {
  public:
    // For makeList / makeDictionary when nothing was staged.
    static constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);
    // Longer strings (over a gigabyte) get a node of their own.
    static constexpr std::size_t kLongestSlice = 1u << 30;

    ValueStack() = default;
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack() {
        clear();
        std::free(data_);
        std::free(staging_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void push(Value&& value) {
        if (size_ == capacity_) grow();
        std::memcpy(static_cast<void*>(data_ + size_), value.raw_, sizeof(Value));
        value.clearRaw();
        ++size_;
    }
    // A value given as its two 8-byte halves, stored straight into its slot
    // (building it elsewhere and copying it would wait on the small stores).
    void pushWords(std::uint64_t low, std::uint64_t high) {
        if (size_ == capacity_) grow();
        unsigned char* slot = data_[size_].raw_;
        std::memcpy(slot, &low, 8);
        std::memcpy(slot + 8, &high, 8);
        ++size_;
    }
    void pushInteger(std::int64_t value) {
        std::uint8_t tag =
            value >= INT32_MIN && value <= INT32_MAX ? Value::TagInt32 : Value::TagInt64;
        pushWords(tag, static_cast<std::uint64_t>(value));
    }
    // A string whose bytes stay where they are until the reading ends.
    void pushString(const char* bytes, std::size_t length) {
        if (length <= Value::kShortStringCapacity) {
            pushShortString(bytes, length);
        } else if (length > kLongestSlice) {
            push(Value::string({bytes, length}));
        } else {
            pushPending(Value::TagPendingInput, length, bytes);
        }
    }

    // Room for `length` bytes at the end of the staging bytes; after writing
    // up to that many, pushStaged(written) makes them the next string.
    char* stage(std::size_t length);
    void pushStaged(std::size_t length) {
        if (length <= Value::kShortStringCapacity) {
            pushShortString(staging_ + stagingSize_, length);
        } else if (length > kLongestSlice) {
            push(Value::string({staging_ + stagingSize_, length}));
        } else {
            pushPending(Value::TagPendingStaged, length, stagingSize_);
            stagingSize_ += length;
        }
    }
    // Where the staging bytes end; a container made later gives back what
    // was staged after its mark.
    std::size_t stagingMark() const { return stagingSize_; }

    // The top value (a waiting string becomes a string of its own).
    Value pop();

    // The values from `start` to the top become a list (or a dictionary of
    // key, value pairs) and are taken off the stack.
    Value makeList(std::size_t start, std::size_t mark = kNoMark);
    Value makeDictionary(std::size_t start, std::size_t mark = kNoMark);

    void clear() {
        while (size_ > 0) {
            --size_;
            data_[size_].~Value();
        }
        stagingSize_ = 0;
    }

  private:
    // Tag in byte 0, length in bytes 4-7, pointer or offset in bytes 8-15.
    template <typename T>
    void pushPending(std::uint8_t tag, std::size_t length, T where) {
        std::uint64_t high;
        std::memcpy(&high, &where, 8);
        pushWords(tag | (static_cast<std::uint64_t>(length) << 32), high);
    }
    // The inline form of Value::shortString, written in place.
    void pushShortString(const char* bytes, std::size_t length) {
        if (size_ == capacity_) grow();
        unsigned char* slot = data_[size_].raw_;
        std::memset(slot, 0, sizeof(Value));
        Value::writeShortString(slot, bytes, length);
        ++size_;
    }
    void grow();
    std::string_view text(const Value& v) const;
    bool sameKeyText(const Value& a, const Value& b) const {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.raw_, 8);
        std::memcpy(&a1, a.raw_ + 8, 8);
        std::memcpy(&b0, b.raw_, 8);
        std::memcpy(&b1, b.raw_ + 8, 8);
        if (a0 == b0 && a1 == b1) return true;
        // Keys of up to 14 bytes are inline: equal only when the bytes are.
        if (a.raw_[0] == Value::TagShortString || b.raw_[0] == Value::TagShortString) return false;
        return sameLongKey(a, b);
    }
    bool sameLongKey(const Value& a, const Value& b) const;
    std::size_t pendingBytes(const Value* values, std::size_t count) const;
    void storePending(Node* node, Value* values, std::size_t count, char* cursor);
    // Gives every waiting string a node of its own (for containers whose
    // strings would not fit the offsets of one allocation); returns 0.
    std::size_t storeApart(Value* values, std::size_t count);
    static constexpr std::size_t kLargestInlineStrings = 1u << 31;

    Value* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    char* staging_ = nullptr;
    std::size_t stagingSize_ = 0;
    std::size_t stagingCapacity_ = 0;
};

}  // namespace plastinka::json::detail
