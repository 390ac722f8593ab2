#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "json/Value.h"

// Small helpers shared by the playlist tests.
namespace plastinka::test {

// An empty folder of its own below the test's temporary folder.
std::filesystem::path freshFolder(const std::string& name);

json::Value readJson(const std::filesystem::path& path);
void writeJson(const std::filesystem::path& path, const json::Value& value);

// A track record as the service sends it.
json::Value track(int aid, const std::string& title);
// The "aid" texts of a list of records, in order.
std::vector<std::string> aidsOf(const json::Value& list);

// The "NAME.unreadable-…" files beside `name` in `folder`.
std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& folder,
                                              const std::string& name);

// Collects the log's lines while it lives.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    bool has(const std::string& text) const;
    std::vector<std::string> lines() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace plastinka::test
