#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace plastinka::service {

// The requests the service received, in order of arrival, for tests to
// inspect through /_admin/requests (kept only with --admin).
struct RecordedRequest {
    int64_t sequence = 0;
    std::string method;
    std::string path;
    std::string query;  // raw, as sent
    std::vector<std::pair<std::string, std::string>> headers;
};

// Bounded by entries and by bytes: past either limit the oldest entries go.
// A single record is cut on the way in (a long query or header value, or
// headers past a count or size), so one huge request cannot fill the log.
class RequestLog {
  public:
    struct Limits {
        size_t entries = 20000;
        size_t bytes = 16u << 20;
        // Per record: what is kept of the query, of one header value, of the
        // header list, and how many headers.
        size_t field = 4096;
        size_t headerBytes = 16u << 10;
        size_t headers = 64;
    };
    static constexpr const char* kCutMark = "…(cut)";

    RequestLog() : RequestLog(Limits{}) {}
    explicit RequestLog(Limits limits) : limits_(limits) {}
    void add(RecordedRequest request);
    std::vector<RecordedRequest> all() const;
    void clear();
    // What the records hold now, by the measure the byte limit uses.
    size_t bytes() const;

  private:
    static size_t sizeOf(const RecordedRequest& request);
    void cut(RecordedRequest& request) const;

    mutable std::mutex mutex_;
    std::deque<RecordedRequest> entries_;
    Limits limits_;
    size_t bytes_ = 0;
    int64_t next_ = 1;
};

}  // namespace plastinka::service
