#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace plastinka::testing {

// A fresh folder under the system's temporary folder, removed at the end.
// Opened to every user (a child running as "nobody" works in it).
class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "plastinka-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        ::chmod(path_.c_str(), 0755);
    }
    ~TempFolder() {
        std::error_code ec;
        // Locked folders of a test must be opened again before they can go.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0755);
        }
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    // Writes `size` bytes to `relative`, making its folders.
    std::filesystem::path file(const std::string& relative, std::size_t size = 10) const {
        auto target = path_ / relative;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << std::string(size, 'x');
        return target;
    }
    std::filesystem::path folder(const std::string& relative) const {
        auto target = path_ / relative;
        std::filesystem::create_directories(target);
        return target;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace plastinka::testing
