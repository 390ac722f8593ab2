#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "json/Value.h"
#include "json/ValueStack.h"

namespace plastinka::json {

// Receives the finished top-level value from the adapter.
class KtJsonStreamParserAdapterDelegate {
  public:
    virtual ~KtJsonStreamParserAdapterDelegate() = default;
    virtual void foundObject(Value value) = 0;
};

// Builds values from the stream parser's events. Open containers keep their
// items (and, for dictionaries, their keys) on one stack of values; closing a
// container moves them into its node and adds it to its parent, or hands it
// to the delegate when it was the outermost.
class KtJsonStreamParserAdapter {
  public:
    enum class ContainerKind { None, Array, Dictionary };

    explicit KtJsonStreamParserAdapter(KtJsonStreamParserAdapterDelegate* delegate)
        : delegate_(delegate) {
        starts_.reserve(32);
    }

    void parserFoundObjectStart() {
        starts_.push_back(values_.size());
        kinds_.push_back(ContainerKind::Dictionary);
    }
    void parserFoundObjectEnd() {
        std::size_t start = starts_.back();
        starts_.pop_back();
        kinds_.pop_back();
        add(values_.makeDictionary(start));
    }
    void parserFoundArrayStart() {
        starts_.push_back(values_.size());
        kinds_.push_back(ContainerKind::Array);
    }
    void parserFoundArrayEnd() {
        std::size_t start = starts_.back();
        starts_.pop_back();
        kinds_.pop_back();
        add(values_.makeList(start));
    }
    // A key goes on the stack just before its value.
    void foundObjectKey(std::string_view key) { values_.pushString(key.data(), key.size()); }
    void foundString(std::string_view text) { values_.pushString(text.data(), text.size()); }
    void foundValue(Value&& value) { values_.push(std::move(value)); }

    ContainerKind currentType() const {
        return kinds_.empty() ? ContainerKind::None : kinds_.back();
    }
    std::size_t depth() const { return starts_.size(); }

  private:
    void add(Value&& value) {
        if (starts_.empty()) {
            delegate_->foundObject(std::move(value));
        } else {
            values_.push(std::move(value));
        }
    }

    KtJsonStreamParserAdapterDelegate* delegate_;
    detail::ValueStack values_;
    std::vector<std::size_t> starts_;
    std::vector<ContainerKind> kinds_;
};

}  // namespace plastinka::json
