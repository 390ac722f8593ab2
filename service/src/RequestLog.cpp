/*
 * Keeps recent requests in a deque under one mutex, with a running byte total. add and the
 * eviction loop keep that total equal to the sum of sizeOf over the stored records. Each record is
 * cut before it is measured, so the total reflects what is actually kept.
 */
#include "RequestLog.h"

namespace plastinka::service {

namespace {

void cutField(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    // Not inside a UTF-8 sequence: the record is written out as JSON.
    while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    // Backing up past continuation bytes ends the text before a multi-byte character, not inside
    // it. A limit of 4096 that lands on the second byte of a two-byte character becomes 4095.
    text.resize(limit);
    text += RequestLog::kCutMark;
}

}  // namespace

size_t RequestLog::sizeOf(const RecordedRequest& request) {
    // An estimate from object sizes and string lengths, not allocated capacity. It needs only the
    // record, so eviction can work it out again for a stored entry.
    size_t size =
        sizeof request + request.method.size() + request.path.size() + request.query.size();
    for (const auto& [name, value] : request.headers) {
        size += sizeof(std::pair<std::string, std::string>) + name.size() + value.size();
    }
    return size;
}

void RequestLog::cut(RecordedRequest& request) const {
    cutField(request.path, limits_.field);
    cutField(request.query, limits_.field);
    size_t kept = 0;
    size_t bytes = 0;
    for (auto& [name, value] : request.headers) {
        cutField(name, limits_.field);
        cutField(value, limits_.field);
        bytes += name.size() + value.size();
        // The header that pushes the running total past headerBytes is dropped, along with all
        // headers after it. With 70 small headers and a limit of 64, 64 stay.
        if (kept == limits_.headers || bytes > limits_.headerBytes) break;
        ++kept;
    }
    if (kept < request.headers.size()) {
        const size_t dropped = request.headers.size() - kept;
        request.headers.resize(kept);
        request.headers.shrink_to_fit();
        // The marker is added after the cut and is not counted, so a cut record can hold one
        // header more than the limit.
        request.headers.emplace_back("X-Plastinka-Headers-Cut", std::to_string(dropped));
    }
}

void RequestLog::add(RecordedRequest request) {
    cut(request);
    const size_t size = sizeOf(request);
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbered under the lock, so sequence numbers follow the order of entries in the log; clear()
    // does not reset them.
    request.sequence = next_++;
    // Stops when the log is empty, so a record that is bigger than the byte limit on its own is
    // still kept, alone.
    while (!entries_.empty() &&
           (entries_.size() >= limits_.entries || bytes_ + size > limits_.bytes)) {
        bytes_ -= sizeOf(entries_.front());
        entries_.pop_front();
    }
    bytes_ += size;
    entries_.push_back(std::move(request));
}

std::vector<RecordedRequest> RequestLog::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out, so the memory is given back, not kept for reuse.
    std::deque<RecordedRequest>().swap(entries_);
    bytes_ = 0;
}

size_t RequestLog::bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

}  // namespace plastinka::service
