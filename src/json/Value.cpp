/*
 * Implements Value and its reference-counted nodes: each decimal, long string, list or dictionary
 * lives in one malloc'd Node that holds a header, then its text, items or members, and optionally
 * the bytes of the container's own strings. ValueStack collects values pushed by the builders
 * here, and makeList or makeDictionary moves them as raw bytes into a fresh node, storing each
 * pending string either inside that node as a slice or apart as its own string. Counts are held on
 * nodes; a slice counts on its container, while strings stored inside a node hold no count on it,
 * which Node::destroy relies on. The rest reads numbers across kinds with clamping and compares
 * values deeply, numbers by value whatever their kind.
 */
#include "json/Value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "json/Node.h"
#include "json/NumberText.h"
#include "json/TypedText.h"
#include "json/ValueStack.h"

namespace plastinka::json {

using detail::Node;

// ---- nodes ----------------------------------------------------------------

Node* Node::make(std::uint8_t tag, std::size_t count, std::size_t extra) {
    // The header comes first, then `extra` bytes for strings stored after the items or members;
    // for a text node `count` is its length and one more byte holds the terminating NUL, so a
    // 20-byte long string takes sizeof(Node) + 21 bytes.
    std::size_t bytes = sizeof(Node) + extra;
    if (tag == Value::TagList) {
        bytes += count * sizeof(Value);
    } else if (tag == Value::TagDictionary) {
        bytes += count * sizeof(Member);
    } else {
        bytes += count + 1;
    }
    // malloc is used because the size is only known at run time; destroy() frees with std::free to
    // match.
    void* memory = std::malloc(bytes);
    if (!memory) throw std::bad_alloc();
    // Placement new constructs the Node header in the malloc'd bytes; tag and count are set after
    // it.
    Node* node = new (memory) Node;
    node->tag = tag;
    node->count = count;
    return node;
}

Node* Node::makeText(std::uint8_t tag, std::string_view text) {
    // count becomes the text length, so make() reserves length + 1 bytes.
    Node* node = make(tag, text.size());
    // The empty check keeps memcpy away from the possibly null data() of an empty view.
    if (!text.empty()) std::memcpy(node->chars(), text.data(), text.size());
    node->chars()[text.size()] = '\0';
    return node;
}

void Node::destroy(Node* node) noexcept {
    // Strings stored in this node's own bytes do not count on it.
    auto release = [node](Value& v) {
        // owner() finds the container from the offset stored in the slice header by storePending.
        if (v.tag() == Value::TagSliceString && v.payload<const SliceHeader*>()->owner() == node) {
            return;
        }
        // Every other value releases its own node, which may free a nested list, dictionary or
        // string in turn.
        v.~Value();
    };
    if (node->tag == Value::TagList) {
        Value* items = node->items();
        for (std::size_t i = 0; i < node->count; ++i) release(items[i]);
    } else if (node->tag == Value::TagDictionary) {
        Member* members = node->members();
        for (std::size_t i = 0; i < node->count; ++i) {
            release(members[i].key);
            release(members[i].value);
        }
    }
    // The destructor runs before free because the node was built with placement new.
    node->~Node();
    std::free(node);
}

// ---- value stack ----------------------------------------------------------

void detail::ValueStack::grow() {
    // Capacity starts at 64 values and doubles: 64, 128, 256 and so on.
    std::size_t capacity = capacity_ ? capacity_ * 2 : 64;
    // realloc may move the values as raw bytes; that is enough for a Value, whose counts sit on
    // nodes rather than on its address.
    void* memory = std::realloc(static_cast<void*>(data_), capacity * sizeof(Value));
    if (!memory) throw std::bad_alloc();
    data_ = static_cast<Value*>(memory);
    capacity_ = capacity;
}

char* detail::ValueStack::stage(std::size_t length) {
    // Only makes room: the returned pointer is the end of the used staging bytes, and stagingSize_
    // is not advanced here.
    if (stagingSize_ + length > stagingCapacity_) {
        // At least 4096, then doubled until it fits: with 4000 used of 4096 and 10000 wanted, 8192
        // is too small and 16384 is taken.
        std::size_t capacity = std::max<std::size_t>(stagingCapacity_ * 2, 4096);
        while (capacity < stagingSize_ + length) capacity *= 2;
        // The buffer may move, which is why staged pending strings record an offset into it and
        // not a pointer.
        void* memory = std::realloc(staging_, capacity);
        if (!memory) throw std::bad_alloc();
        staging_ = static_cast<char*>(memory);
        stagingCapacity_ = capacity;
    }
    return staging_ + stagingSize_;
}

std::string_view detail::ValueStack::text(const Value& v) const {
    std::uint32_t length;
    // Pending values keep their length in bytes 4..7; for other tags this length is read but
    // unused.
    std::memcpy(&length, v.raw_ + 4, sizeof length);
    if (v.tag() == Value::TagPendingInput) return {v.payload<const char*>(), length};
    if (v.tag() == Value::TagPendingStaged) return {staging_ + v.payload<std::size_t>(), length};
    return v.asString();
}

std::size_t detail::ValueStack::pendingBytes(const Value* values, std::size_t count) const {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The two pending tags are the last in the enumeration, so >= picks both.
        if (values[i].tag() >= Value::TagPendingInput) {
            // Counted with footprint(), the same amount storePending advances by, so the reserved
            // space matches what is written.
            bytes += SliceHeader::footprint(text(values[i]).size());
        }
    }
    return bytes;
}

std::size_t detail::ValueStack::storeApart(Value* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i].tag() >= Value::TagPendingInput) {
            // Turns the pending text into an inline short string or its own long-string node.
            Value stored = Value::string(text(values[i]));
            // The slot takes over the bytes of `stored`; clearing `stored` stops its destructor
            // from releasing the node the slot now owns.
            std::memcpy(values[i].raw_, stored.raw_, sizeof(Value));
            stored.clearRaw();
        }
    }
    // Zero tells the caller to reserve no string space in the container's node.
    return 0;
}

void detail::ValueStack::storePending(Node* node, Value* values, std::size_t count, char* cursor) {
    for (std::size_t i = 0; i < count; ++i) {
        Value& v = values[i];
        if (v.tag() < Value::TagPendingInput) continue;
        std::string_view bytes = text(v);
        auto* header = reinterpret_cast<SliceHeader*>(cursor);
        // The header records its distance from the node start so owner() can step back to the
        // container.
        header->ownerOffset = static_cast<std::uint32_t>(cursor - reinterpret_cast<char*>(node));
        header->length = static_cast<std::uint32_t>(bytes.size());
        std::memcpy(cursor + sizeof(SliceHeader), bytes.data(), bytes.size());
        cursor += SliceHeader::footprint(bytes.size());
        // The slot is rebuilt from zero with only the tag and header pointer; no count is taken on
        // the node, matching Node::destroy.
        v.clearRaw();
        v.raw_[0] = Value::TagSliceString;
        v.setPayload(static_cast<const SliceHeader*>(header));
    }
}

Value detail::ValueStack::pop() {
    Value v;
    // The caller must have pushed at least one value.
    --size_;
    std::memcpy(v.raw_, static_cast<const void*>(data_ + size_), sizeof(Value));
    // A pending string cannot leave the stack as it is, since its bytes sit in input or staging
    // storage; it is returned as a standalone string.
    if (v.tag() >= Value::TagPendingInput) {
        Value stored = Value::string(text(v));
        v.clearRaw();
        return stored;
    }
    return v;
}

Value detail::ValueStack::makeList(std::size_t start, std::size_t mark) {
    // Values from `start` up are this list's items, in push order.
    std::size_t count = size_ - start;
    Value* items = data_ + start;
    std::size_t extra = pendingBytes(items, count);
    // When the items plus their strings would exceed kLargestInlineStrings, the strings get their
    // own storage instead and extra becomes 0.
    if (extra + count * sizeof(Value) > kLargestInlineStrings) extra = storeApart(items, count);
    Node* node = Node::make(Value::TagList, count, extra);
    // Items move in as raw bytes, carrying their counts into the node; the stack slots are
    // abandoned below without destructors.
    if (count) std::memcpy(static_cast<void*>(node->items()), items, count * sizeof(Value));
    if (extra) {
        // Strings go right after the last item, and are written before staging is cut back because
        // text() still reads them from there.
        storePending(node, node->items(), count, reinterpret_cast<char*>(node->items() + count));
    }
    size_ = start;
    // Staging bytes from `mark` on belonged to this container and may be reused; a mark beyond the
    // used bytes leaves them as they are.
    if (mark <= stagingSize_) stagingSize_ = mark;
    return Value::fromNode(node, Value::TagList);
}

bool detail::ValueStack::sameLongKey(const Value& a, const Value& b) const {
    return text(a) == text(b);
}

Value detail::ValueStack::makeDictionary(std::size_t start, std::size_t mark) {
    // Keys and values alternate on the stack, so each pair is read in place as a Member.
    std::size_t pairs = (size_ - start) / 2;
    Member* input = reinterpret_cast<Member*>(data_ + start);
    // Which members stay: of equal keys only the last.
    std::vector<bool> dropBig;
    bool dropSmall[kLinearDictionaryLimit] = {};
    // Up to kLinearDictionaryLimit members stay in input order and are searched linearly; larger
    // dictionaries are sorted so find() can search by halves.
    bool sorted = pairs > kLinearDictionaryLimit;
    std::size_t kept = 0;
    // A quick look first: when the keys' hashes all differ there are no
    // duplicates to look for.
    bool maybeDuplicates = false;
    if (!sorted) {
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < pairs && !maybeDuplicates; ++i) {
            std::string_view k = text(input[i].key);
            // Equal keys always hash equally, so any duplicate sets a bit twice among the 64; a
            // collision between different keys only costs the slower check below.
            std::uint64_t h = k.size() * 0x9E3779B97F4A7C15ull;
            if (!k.empty()) {
                h ^= static_cast<unsigned char>(k[0]) * 0xC2B2AE3D27D4EB4Full;
                h ^= static_cast<unsigned char>(k[k.size() / 2]) * 0x165667B19E3779F9ull;
                h ^= static_cast<unsigned char>(k.back()) * 0x27D4EB2F165667C5ull;
            }
            // The top six bits of the hash pick one of 64 bits.
            std::uint64_t bit = 1ull << (h >> 58);
            maybeDuplicates = (seen & bit) != 0;
            seen |= bit;
        }
    }
    if (!sorted && !maybeDuplicates) {
        // No bit repeated, so every key is distinct and all are kept.
        kept = pairs;
    } else if (!sorted) {
        for (std::size_t i = 0; i < pairs; ++i) {
            for (std::size_t j = i + 1; j < pairs; ++j) {
                // A later equal key drops this one, so of equal keys only the last stays: keys a,
                // b, a keep b and the second a.
                if (sameKeyText(input[i].key, input[j].key)) {
                    dropSmall[i] = true;
                    break;
                }
            }
            kept += !dropSmall[i];
        }
    } else {
        // Sort by key, keeping the input order among equal keys, and keep the
        // last of each run of equal keys.
        std::stable_sort(input, input + pairs, [this](const Member& a, const Member& b) {
            return text(a.key) < text(b.key);
        });
        dropBig.resize(pairs);
        for (std::size_t i = 0; i < pairs; ++i) {
            // The stable sort kept input order within each run of equal keys, so only the final
            // one is kept: a(1), a(2), b keep a(2) and b.
            dropBig[i] = i + 1 < pairs && text(input[i].key) == text(input[i + 1].key);
            kept += !dropBig[i];
        }
    }
    // vector<bool> yields a proxy, converted here to a plain bool.
    auto dropped = [&](std::size_t i) { return sorted ? bool(dropBig[i]) : dropSmall[i]; };

    std::size_t extra = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        // Only kept members' strings are counted, since dropped ones are destroyed and never
        // stored.
        if (!dropped(i)) extra += pendingBytes(&input[i].key, 2);
    }
    if (extra + pairs * sizeof(Member) > kLargestInlineStrings) {
        // Over the limit every pending string, dropped or kept, is stored apart; the dropped ones
        // are then released with their members.
        extra = storeApart(&input[0].key, pairs * 2);
    }
    Node* node = Node::make(Value::TagDictionary, kept, extra);
    // Lets find() binary-search this node.
    node->sorted = sorted;
    Member* out = node->members();
    for (std::size_t i = 0; i < pairs; ++i) {
        if (!dropped(i)) {
            // Kept members move in as raw bytes, closing the gaps of dropped ones; dropped members
            // are destroyed in place, releasing their nodes.
            std::memcpy(static_cast<void*>(out++), input + i, sizeof(Member));
        } else {
            input[i].~Member();
        }
    }
    if (extra) {
        // Kept members lie contiguous from the first key, so their key and value slots are walked
        // as kept * 2 values.
        storePending(node, &node->members()[0].key, kept * 2,
                     reinterpret_cast<char*>(node->members() + kept));
    }
    size_ = start;
    if (mark <= stagingSize_) stagingSize_ = mark;
    return Value::fromNode(node, Value::TagDictionary);
}

// ---- copying --------------------------------------------------------------

Node* Value::countedNode() const noexcept {
    // A slice string counts on the container whose bytes hold it, not on a node of its own.
    if (tag() == TagSliceString) return payload<const detail::SliceHeader*>()->owner();
    return node();
}

void Value::retainNode() const noexcept {
    // Relaxed order suffices for taking a count: the caller already holds one, so the node cannot
    // vanish meanwhile.
    countedNode()->refs.fetch_add(1, std::memory_order_relaxed);
}

void Value::releaseNode() noexcept {
    Node* n = countedNode();
    // acq_rel makes every other owner's writes visible before the last owner destroys the node;
    // only the release that takes the count from 1 frees it.
    if (n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Node::destroy(n);
}

Value& Value::operator=(const Value& other) noexcept {
    if (this != &other) {
        // Retaining before releasing matters when `other` lives inside this value's node, such as
        // a member of the dictionary being assigned over; releasing first could free the node
        // holding `other`.
        other.retain();
        release();
        std::memcpy(raw_, other.raw_, sizeof raw_);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        release();
        std::memcpy(raw_, other.raw_, sizeof raw_);
        // Clearing makes `other` null so its destructor releases nothing.
        other.clearRaw();
    }
    return *this;
}

// ---- making ---------------------------------------------------------------

Value Value::boolean(bool value) {
    Value v;
    v.raw_[0] = value ? TagTrue : TagFalse;
    return v;
}

Value Value::int32(std::int32_t value) {
    Value v;
    v.raw_[0] = TagInt32;
    // Stored widened to 64 bits so Int32 and Int64 are read from the same payload.
    v.setPayload(static_cast<std::int64_t>(value));
    return v;
}

Value Value::uint64(std::uint64_t value) {
    Value v;
    v.raw_[0] = TagUInt64;
    v.setPayload(value);
    return v;
}

Value Value::int64(std::int64_t value) {
    Value v;
    v.raw_[0] = TagInt64;
    v.setPayload(value);
    return v;
}

Value Value::real(double value) {
    Value v;
    v.raw_[0] = TagDouble;
    v.setPayload(value);
    return v;
}

std::optional<Value> Value::decimal(std::string_view text) {
    auto normal = numbers::normalizeDecimal(text);
    // Text that normalizeDecimal rejects gives no value.
    if (!normal) return std::nullopt;
    return fromNode(Node::makeText(TagDecimal, *normal), TagDecimal);
}

Value Value::decimalFromJsonNumber(std::string_view text) {
    return fromNode(Node::makeText(TagDecimal, text), TagDecimal);
}

Value Value::integer(std::int64_t value) {
    // -5 becomes an int32; 3000000000 becomes an int64.
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        return int32(static_cast<std::int32_t>(value));
    }
    return int64(value);
}

Value Value::string(std::string_view text) {
    // Up to 14 bytes live inline; a 15-byte string gets a node.
    if (text.size() <= kShortStringCapacity) return shortString(text.data(), text.size());
    return fromNode(Node::makeText(TagLongString, text), TagLongString);
}

Value Value::list(std::span<const Value> items) {
    detail::ValueStack stack;
    // A fresh stack per call; the copies retain their nodes, and makeList moves them into the new
    // node.
    for (const Value& item : items) stack.push(Value(item));
    return stack.makeList(0);
}

Value Value::list(std::vector<Value>&& items) {
    detail::ValueStack stack;
    for (Value& item : items) stack.push(std::move(item));
    // The moved-from items are null; clearing leaves the vector empty.
    items.clear();
    return stack.makeList(0);
}

Value Value::dictionary(std::span<const std::pair<std::string, Value>> members) {
    detail::ValueStack stack;
    for (const auto& [key, value] : members) {
        // Key then value, the layout makeDictionary reads as members; duplicates are resolved
        // there.
        stack.push(string(key));
        stack.push(Value(value));
    }
    return stack.makeDictionary(0);
}

Value Value::dictionary(std::initializer_list<std::pair<std::string, Value>> members) {
    return dictionary(
        std::span<const std::pair<std::string, Value>>(members.begin(), members.size()));
}

// ---- reading --------------------------------------------------------------

bool Value::asBool() const noexcept {
    switch (tag()) {
        case TagTrue:
            return true;
        case TagInt32:
        case TagInt64:
        case TagUInt64:
            // Int32 is stored sign-extended, so any nonzero integer of these three kinds has a
            // nonzero 64-bit pattern.
            return payload<std::uint64_t>() != 0;
        case TagDouble:
            // -0.0 counts as zero; NaN counts as not zero.
            return payload<double>() != 0.0;
        case TagDecimal:
            // A decimal is false only when its canonical text is "0".
            return numbers::canonicalDecimal(node()->text()) != "0";
        default:
            // Null, false, strings, lists and dictionaries.
            return false;
    }
}

NumberKind Value::numberKind() const noexcept {
    switch (tag()) {
        case TagUInt64:
            return NumberKind::UInt64;
        case TagInt64:
            return NumberKind::Int64;
        case TagDouble:
            return NumberKind::Double;
        case TagDecimal:
            return NumberKind::Decimal;
        default:
            // Int32, booleans and every non-number land here.
            return NumberKind::Int32;
    }
}

namespace {

template <typename Int>
Int clampDouble(double d) {
    // NaN gives 0, values beyond the range take the nearest bound, and the rest truncate toward
    // zero: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(d)) return 0;
    // For uint64 the minimum is 0, so -0.5 gives 0.
    if (d <= static_cast<double>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    // The int64 maximum as a double rounds up to 2^63, which int64 cannot hold, so >= catches it
    // before the cast.
    if (d >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(d);
}

}  // namespace

std::int64_t Value::integerValue() const noexcept {
    switch (tag()) {
        case TagTrue:
            return 1;
        case TagInt32:
        case TagInt64:
            return payload<std::int64_t>();
        case TagUInt64: {
            auto u = payload<std::uint64_t>();
            constexpr auto max = std::numeric_limits<std::int64_t>::max();
            // uint64 values above the int64 maximum clamp to it.
            return u > static_cast<std::uint64_t>(max) ? max : static_cast<std::int64_t>(u);
        }
        case TagDouble:
            return clampDouble<std::int64_t>(payload<double>());
        case TagDecimal:
            return numbers::decimalToInteger(node()->text());
        default:
            return 0;
    }
}

std::uint64_t Value::unsignedValue() const noexcept {
    switch (tag()) {
        case TagTrue:
            return 1;
        case TagInt32:
        case TagInt64: {
            auto i = payload<std::int64_t>();
            // Negative integers clamp to 0.
            return i < 0 ? 0 : static_cast<std::uint64_t>(i);
        }
        case TagUInt64:
            return payload<std::uint64_t>();
        case TagDouble:
            return clampDouble<std::uint64_t>(payload<double>());
        case TagDecimal:
            return numbers::decimalToUnsigned(node()->text());
        default:
            return 0;
    }
}

double Value::doubleValue() const noexcept {
    switch (tag()) {
        case TagTrue:
            return 1.0;
        case TagInt32:
        case TagInt64:
            return static_cast<double>(payload<std::int64_t>());
        case TagUInt64:
            // Above 2^53 the conversion may round.
            return static_cast<double>(payload<std::uint64_t>());
        case TagDouble:
            return payload<double>();
        case TagDecimal:
            return numbers::decimalToDouble(node()->text());
        default:
            return 0.0;
    }
}

std::string Value::numberText() const {
    switch (tag()) {
        case TagFalse:
            return "0";
        case TagTrue:
            return "1";
        case TagInt32:
        case TagInt64:
            return numbers::formatInteger(payload<std::int64_t>());
        case TagUInt64:
            return numbers::formatUnsigned(payload<std::uint64_t>());
        case TagDouble:
            return numbers::formatDouble(payload<double>());
        case TagDecimal:
            return std::string(node()->text());
        default:
            return {};
    }
}

std::string_view Value::asString() const noexcept {
    if (tag() == TagShortString) {
        // Short strings keep their length in byte 1 and their bytes from byte 2.
        return {reinterpret_cast<const char*>(raw_ + 2), raw_[1]};
    }
    if (tag() == TagLongString) return node()->text();
    if (tag() == TagSliceString) {
        auto* header = payload<const detail::SliceHeader*>();
        return {header->chars(), header->length};
    }
    return {};
}

std::span<const Value> Value::asList() const noexcept {
    if (tag() != TagList) return {};
    return {node()->items(), node()->count};
}

std::span<const Member> Value::asDictionary() const noexcept {
    if (tag() != TagDictionary) return {};
    return {node()->members(), node()->count};
}

std::size_t Value::size() const noexcept {
    return tag() == TagList || tag() == TagDictionary ? node()->count : 0;
}

const Value* Value::find(std::string_view key) const noexcept {
    if (tag() != TagDictionary) return nullptr;
    const Node* n = node();
    const Member* members = n->members();
    if (!n->sorted) {
        // A short probe has the same raw bytes as an inline key of equal text, since both are
        // written into zeroed values.
        if (key.size() <= kShortStringCapacity) {
            Value probe = shortString(key.data(), key.size());
            for (std::size_t i = 0; i < n->count; ++i) {
                const unsigned char* raw = members[i].key.raw_;
                // Two 8-byte halves cover all 16 raw bytes.
                if (std::memcmp(raw, probe.raw_, 8) == 0 &&
                    std::memcmp(raw + 8, probe.raw_ + 8, 8) == 0) {
                    return &members[i].value;
                }
            }
            return nullptr;
        }
        for (std::size_t i = 0; i < n->count; ++i) {
            if (members[i].key.asString() == key) return &members[i].value;
        }
        return nullptr;
    }
    // Keys were sorted by byte comparison of their text in makeDictionary, the order string_view's
    // < uses here; with 5 members the first probe is index 2.
    std::size_t low = 0, high = n->count;
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        std::string_view k = members[mid].key.asString();
        if (k == key) return &members[mid].value;
        if (k < key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return nullptr;
}

std::optional<Value> Value::get(std::string_view key) const {
    const Value* v = find(key);
    if (!v) return std::nullopt;
    // Copying retains the node, so the result outlives the dictionary.
    return *v;
}

std::string Value::textForm() const {
    switch (kind()) {
        case Kind::Null:
            return "<null>";
        case Kind::Boolean:
        case Kind::Number:
            return numberText();
        case Kind::String:
            return std::string(asString());
        default:
            // Lists and dictionaries.
            return toTypedText(*this);
    }
}

bool Value::sameAs(const Value& other) const noexcept {
    // Node-backed values compare their pointers, inline values their bytes, so two doubles with
    // the same NaN bits match here.
    return std::memcmp(raw_, other.raw_, sizeof raw_) == 0;
}

// ---- equality -------------------------------------------------------------

namespace {

bool numbersEqual(const Value& a, const Value& b) {
    NumberKind ka = a.numberKind(), kb = b.numberKind();
    auto isInteger = [](NumberKind k) {
        return k != NumberKind::Double && k != NumberKind::Decimal;
    };
    // Booleans never reach here; operator== calls this only for numbers.
    if (isInteger(ka) && isInteger(kb)) {
        bool aUnsigned = ka == NumberKind::UInt64, bUnsigned = kb == NumberKind::UInt64;
        if (aUnsigned == bUnsigned) {
            return aUnsigned ? a.unsignedValue() == b.unsignedValue()
                             : a.integerValue() == b.integerValue();
        }
        const Value& u = aUnsigned ? a : b;
        const Value& s = aUnsigned ? b : a;
        // A negative signed value never equals an unsigned one, so int64 -1 and uint64
        // 18446744073709551615 differ although their bits match.
        return s.integerValue() >= 0 &&
               static_cast<std::uint64_t>(s.integerValue()) == u.unsignedValue();
    }
    if (ka == NumberKind::Double && kb == NumberKind::Double) {
        // Doubles compare natively, so NaN differs from NaN unless sameAs matched first.
        return a.doubleValue() == b.doubleValue();
    }
    // Any other mix, such as a double with an integer or a decimal with anything, compares
    // canonical decimal texts.
    return numbers::canonicalDecimal(a.numberText()) == numbers::canonicalDecimal(b.numberText());
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
    // Identical bytes settle equality at once, including the same node.
    if (a.sameAs(b)) return true;
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Null:
            return true;
        case Kind::Boolean:
            return a.asBool() == b.asBool();
        case Kind::Number:
            return numbersEqual(a, b);
        case Kind::String:
            // Text only, so inline, long and slice strings with the same bytes are equal.
            return a.asString() == b.asString();
        case Kind::List: {
            auto x = a.asList(), y = b.asList();
            // The four-iterator form also returns false for lists of different lengths, comparing
            // items recursively.
            return std::equal(x.begin(), x.end(), y.begin(), y.end());
        }
        case Kind::Dictionary: {
            // Keys are unique in a built dictionary, so equal sizes plus every member of `a` found
            // equal in `b` means the same members.
            if (a.size() != b.size()) return false;
            for (const Member& m : a.asDictionary()) {
                const Value* other = b.find(m.name());
                if (!other || !(*other == m.value)) return false;
            }
            return true;
        }
    }
    // Every kind returns above.
    return false;
}

// ---- building -------------------------------------------------------------

DictionaryBuilder& DictionaryBuilder::set(std::string_view key, Value value) {
    // Keys and values alternate as makeDictionary expects; a repeated key is resolved when
    // building.
    members_.push_back(Value::string(key));
    members_.push_back(std::move(value));
    return *this;
}

Value DictionaryBuilder::build() {
    detail::ValueStack stack;
    for (Value& v : members_) stack.push(std::move(v));
    // Moved-from values are null; clearing empties the builder for reuse.
    members_.clear();
    return stack.makeDictionary(0);
}

Value withMember(const Value& dictionary, std::string_view key, Value value) {
    DictionaryBuilder builder;
    for (const Member& m : dictionary.asDictionary()) builder.set(m.name(), m.value);
    // Set last, so it wins over an existing member with the same key.
    builder.set(key, std::move(value));
    return builder.build();
}

}  // namespace plastinka::json
