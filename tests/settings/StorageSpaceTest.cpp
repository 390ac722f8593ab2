/*
 * Tests the storage helpers behind the settings screen's space line: formattedFileSize around each
 * unit threshold, spaceLine's layout, and folderSize over real temporary trees. Expected folder
 * sizes come from du on the same tree, so they include whatever entry sizes the filesystem
 * reports. The locked-folder case runs through runUnprivileged, because root would read the folder
 * anyway.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <limits>

#include "TempFolder.h"
#include "Unprivileged.h"
#include "settings/StorageSpace.h"

namespace plastinka {
namespace {

using testing::TempFolder;

TEST(FormattedFileSize, EveryThresholdAndItsNeighbours) {
    // Each unit starts at an exact power of 1024, and one byte below it the smaller unit still
    // shows 1024. For example, 1048575 bytes is 1023.999 KB, which prints with one decimal as
    // "1024.0 KB". The largest uint64 is just under 2^34 GB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "Empty"},
        {1, "1 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1024 * 1024 - 1, "1024.0 KB"},
        {1024 * 1024, "1.00 MB"},
        {5 * 1024 * 1024 + 1024 * 1024 / 4, "5.25 MB"},
        {1024ull * 1024 * 1024 - 1, "1024.00 MB"},
        {1024ull * 1024 * 1024, "1.000 GB"},
        {1536ull * 1024 * 1024 * 1024, "1536.000 GB"},
        {std::numeric_limits<std::uint64_t>::max(), "17179869184.000 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formattedFileSize(bytes), text) << bytes;
}

TEST(FormattedFileSize, SpaceLineHasThreeSpacesBetweenItsHalves) {
    EXPECT_EQ(spaceLine(0, 1024 * 1024), "Занято: Empty   Доступно: 1.00 MB");
}

// `du -sb` of the same tree, less the top folder's own entry (the screen
// counts what is below the folder, not the folder).
std::uint64_t duBelow(const std::filesystem::path& folder) {
    // The path is single-quoted for the shell.
    std::string command = "du -sb '" + folder.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return 0;
    unsigned long long total = 0;
    // Output that cannot be read counts as 0.
    if (std::fscanf(pipe, "%llu", &total) != 1) total = 0;
    ::pclose(pipe);
    struct stat top {};
    ::stat(folder.c_str(), &top);
    // du includes the top folder's own entry, so its st_size is taken off.
    return total - std::uint64_t(top.st_size);
}

TEST(FolderSize, CountsFilesFoldersAndLinksLikeDu) {
    TempFolder home;
    home.file("a.mp3", 12345);
    home.file("offline.json", 77);
    home.file("deep/er/still/b.mp3", 4096 * 3 + 5);
    home.folder("empty");
    TempFolder elsewhere;
    auto big = elsewhere.file("big.bin", 1 << 20);
    // A link counts as itself: its target, outside the folder, is not added.
    std::filesystem::create_symlink(big, home.path() / "link.bin");
    std::filesystem::create_directory_symlink(elsewhere.path(), home.path() / "linked-folder");

    std::uint64_t expected = duBelow(home.path());
    // More than the file bytes, because folder entries count, but under 1 MB. That shows the
    // linked 1 MB file was not added.
    ASSERT_GT(expected, 12345u + 77 + 4096 * 3 + 5);
    EXPECT_LT(expected, 1u << 20);
    EXPECT_EQ(folderSize(home.path()), expected);
    // A trailing slash names the same folder.
    EXPECT_EQ(folderSize(home.path().string() + "/"), expected);
}

TEST(FolderSize, EmptyMissingOrNotAFolderIsZero) {
    TempFolder home;
    EXPECT_EQ(folderSize(home.path()), 0u);
    EXPECT_EQ(folderSize(home.path() / "missing"), 0u);
    // A regular file gives 0, not its size.
    EXPECT_EQ(folderSize(home.file("plain.txt", 100)), 0u);
}

TEST(FolderSize, ALinkedDocumentsFolderIsFollowedAtTheTop) {
    TempFolder real;
    real.file("a.mp3", 1000);
    TempFolder home;
    auto link = home.path() / "documents";
    std::filesystem::create_directory_symlink(real.path(), link);
    // A link given as the top folder is followed, so its target's 1000 bytes count.
    EXPECT_EQ(folderSize(link), 1000u);
}

TEST(FolderSize, AnUnreadableFolderIsSkippedAndTheRestCounted) {
    TempFolder home;
    home.file("a.mp3", 5000);
    home.file("open/b.mp3", 300);
    auto locked = home.folder("locked");
    home.file("locked/hidden.mp3", 1 << 20);
    // Measured before locking, minus the hidden file's 1 MB.
    std::uint64_t readable = duBelow(home.path()) - (1 << 20);
    ::chmod(locked.c_str(), 0);

    // The size travels as text, because a root run passes the result back from a child process.
    auto seen = testing::runUnprivileged([&] { return std::to_string(folderSize(home.path())); });
    ASSERT_TRUE(seen.has_value());
    // The locked folder's own entry still counts; what is inside it cannot
    // be seen.
    EXPECT_EQ(*seen, std::to_string(readable));
}

}  // namespace
}  // namespace plastinka
