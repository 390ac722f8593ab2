#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace plastinka::service {

// Every request the service received, in order of arrival, for tests to
// inspect through /_admin/requests. Bounded: past the limit the oldest half
// is dropped, so a load test cannot exhaust memory.
struct RecordedRequest {
    int64_t sequence = 0;
    std::string method;
    std::string path;
    std::string query;  // raw, as sent
    std::vector<std::pair<std::string, std::string>> headers;
};

class RequestLog {
  public:
    explicit RequestLog(size_t limit = 20000) : limit_(limit) {}
    void add(RecordedRequest request);
    std::vector<RecordedRequest> all() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> entries_;
    size_t limit_;
    int64_t next_ = 1;
};

}  // namespace plastinka::service
