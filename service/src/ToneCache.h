#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace plastinka::service {

// The MP3 of each aid, made on first use and kept in DIR/audio/<aid>.mp3, so
// seeding stays fast and later starts reuse the files. A few recent files
// are also held in memory.
class ToneCache {
  public:
    explicit ToneCache(std::string directory);
    std::shared_ptr<const std::string> mp3(int64_t aid);

  private:
    std::string directory_;
    std::mutex mutex_;
    std::map<int64_t, std::shared_ptr<const std::string>> recent_;
};

}  // namespace plastinka::service
