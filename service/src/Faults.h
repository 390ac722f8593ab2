#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plastinka::service {

// One fault switch: for requests whose path begins with `pathPrefix`, the
// next `times` answers (-1: every answer) are spoiled as set below. Fields
// left at their defaults change nothing.
struct FaultRule {
    int64_t id = 0;
    std::string pathPrefix;
    int64_t times = 1;
    int64_t delayMs = 0;              // wait before answering
    int status = 0;                   // answer with this HTTP status
    std::string contentType;          // answer with this Content-Type
    std::optional<std::string> body;  // replace the body with this text
    bool notJson = false;             // replace the body with an HTML page
    int64_t cutAfter = -1;            // keep only the first N bytes (Content-Length agrees)
    int64_t dropAfter = -1;           // announce the whole length, close after N bytes
    bool noContentLength = false;     // send the body chunked, without Content-Length
};

// The switches in force, shared by every request thread.
class FaultRules {
  public:
    int64_t add(FaultRule rule);
    void clear();
    std::vector<FaultRule> list() const;
    // The first rule matching the path that still has uses; one use is taken.
    std::optional<FaultRule> take(const std::string& path);

  private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    int64_t nextId_ = 1;
};

}  // namespace plastinka::service
