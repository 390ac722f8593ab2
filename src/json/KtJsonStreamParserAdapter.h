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

    void parserFoundObjectStart() { open(ContainerKind::Dictionary); }
    void parserFoundObjectEnd() {
        Open o = starts_.back();
        starts_.pop_back();
        add(values_.makeDictionary(o.start, o.mark));
    }
    void parserFoundArrayStart() { open(ContainerKind::Array); }
    void parserFoundArrayEnd() {
        Open o = starts_.back();
        starts_.pop_back();
        add(values_.makeList(o.start, o.mark));
    }
    // A key goes on the stack just before its value. The bytes are the
    // input's, which stays until the reading ends.
    void foundObjectKey(std::string_view key) { values_.pushString(key.data(), key.size()); }
    void foundString(std::string_view text) { values_.pushString(text.data(), text.size()); }
    // A decoded string (key or value): room for it, then its length.
    char* stageString(std::size_t maxLength) { return values_.stage(maxLength); }
    void foundStagedString(std::size_t length) { values_.pushStaged(length); }
    void foundValue(Value&& value) { values_.push(std::move(value)); }
    void foundInteger(std::int64_t value) { values_.pushInteger(value); }

    ContainerKind currentType() const {
        return starts_.empty() ? ContainerKind::None : starts_.back().kind;
    }
    std::size_t depth() const { return starts_.size(); }

  private:
    struct Open {
        std::size_t start;
        std::size_t mark;
        ContainerKind kind;
    };
    void open(ContainerKind kind) {
        starts_.push_back({values_.size(), values_.stagingMark(), kind});
    }
    void add(Value&& value) {
        if (starts_.empty()) {
            delegate_->foundObject(std::move(value));
        } else {
            values_.push(std::move(value));
        }
    }

    KtJsonStreamParserAdapterDelegate* delegate_;
    detail::ValueStack values_;
    std::vector<Open> starts_;
};

}  // namespace plastinka::json
