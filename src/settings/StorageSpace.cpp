#include "settings/StorageSpace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace plastinka::inline settings {

namespace {

// printf's "%.Nf" follows LC_NUMERIC (a comma under a Russian locale);
// to_chars never does.
std::string fixed(double value, int decimals) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Adds the sizes of the entries of one open folder and descends into its
// sub-folders. Only one folder is open at a time: the names of the
// sub-folders are collected first and opened by path after this one is
// closed, so a deep tree cannot run the process out of descriptors. Each
// entry is measured relative to the open folder (fstatat), which spares the
// kernel a walk of the whole path per file.
// The top folder may be a link to the real one; below it, a link is an entry
// of its own and never followed.
std::uint64_t sizeBelow(const std::string& folder, bool followLink) {
    int fd =
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    std::uint64_t total = 0;
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(dir)) {
        if (isDotOrDotDot(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        total += static_cast<std::uint64_t>(info.st_size);
        if (S_ISDIR(info.st_mode)) subfolders.push_back(folder + '/' + entry->d_name);
    }
    ::closedir(dir);
    for (const auto& subfolder : subfolders) total += sizeBelow(subfolder, false);
    return total;
}

}  // namespace

std::string formattedFileSize(std::uint64_t bytes) {
    if (bytes == 0) return "Empty";
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double d = static_cast<double>(bytes);
    if (d < 1048576.0) return fixed(d / 1024.0, 1) + " KB";
    if (d < 1073741824.0) return fixed(d / 1048576.0, 2) + " MB";
    return fixed(d / 1073741824.0, 3) + " GB";
}

std::uint64_t folderSize(const files::Path& folder) {
    std::string root = folder.string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return sizeBelow(root, true);
}

std::string spaceLine(std::uint64_t used, std::uint64_t available) {
    return "Занято: " + formattedFileSize(used) + "   Доступно: " + formattedFileSize(available);
}

}  // namespace plastinka::settings
