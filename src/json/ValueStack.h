#pragma once

#include <cstddef>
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
namespace plastinka::json::detail {

class ValueStack {
  public:
    ValueStack() = default;
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack() {
        clear();
        std::free(data_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void push(Value&& value) {
        if (size_ == capacity_) grow();
        std::memcpy(static_cast<void*>(data_ + size_), value.raw_, sizeof(Value));
        value.clearRaw();
        ++size_;
    }
    void pushString(const char* bytes, std::size_t length) {
        if (length <= Value::kShortStringCapacity) {
            push(Value::shortString(bytes, length));
        } else {
            push(Value::fromNode(Node::makeText(Value::TagLongString, {bytes, length}),
                                 Value::TagLongString));
        }
    }

    Value pop() {
        Value v;
        --size_;
        std::memcpy(v.raw_, static_cast<const void*>(data_ + size_), sizeof(Value));
        return v;
    }

    // The values from `start` to the top become a list (or a dictionary of
    // key, value pairs) and are taken off the stack.
    Value makeList(std::size_t start);
    Value makeDictionary(std::size_t start);

    void clear() {
        while (size_ > 0) {
            --size_;
            data_[size_].~Value();
        }
    }

  private:
    void grow();

    Value* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace plastinka::json::detail
