// The settings screen's used-space figure against `du -sb` (GNU coreutils):
// both walk the same folder of 10 000 recordings (9 000 at the top, 1 000 in
// ten sub-folders), in alternating rounds so that both meet the same cache
// and load. Prints the medians and the ratio ours / du.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "settings/StorageSpace.h"
#include "support/Measure.h"

namespace {

using bench::median;
using bench::seconds;

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plastinka-du-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    for (int i = 0; i < 10000; ++i) {
        std::filesystem::path dir = i < 9000 ? folder : folder / ("sub" + std::to_string(i % 10));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / (std::to_string(i) + ".mp3"), std::ios::binary)
            << std::string(std::size_t(i % 700), 'x');
    }
    const std::string du = "du -sb '" + folder.string() + "' > /dev/null";

    std::vector<double> ours, theirs;
    std::uint64_t total = 0;
    for (int round = 0; round < 9; ++round) {
        ours.push_back(seconds([&] { total = plastinka::folderSize(folder); }));
        theirs.push_back(seconds([&] {
            if (std::system(du.c_str()) != 0) std::fprintf(stderr, "du failed\n");
        }));
    }
    std::filesystem::remove_all(folder);

    const double a = median(ours), b = median(theirs);
    std::printf("folderSize, 10 000 files (%llu bytes)\n", static_cast<unsigned long long>(total));
    std::printf("  %-28s %8.2f ms\n", "plastinka folderSize", a * 1000);
    std::printf("  %-28s %8.2f ms  (includes starting the process)\n", "du -sb", b * 1000);
    std::printf("  ratio folderSize / du -sb    %8.2f  (goal: at most 1.5)\n", a / b);
    return 0;
}
