/*
 * Checks what OfflineStore::clearCache deletes from a documents folder: top-level files named with
 * a lower-case ".mp3" after a non-empty name, links named that way, and offline.json, each listed
 * in removed, with any file it could not delete listed in failed. Each test fills a temporary
 * folder, runs clearCache through a helper that builds a store with empty services, and compares
 * what is left below the folder with the expected set. The last test runs only as root and gives
 * the files to an unprivileged user in a sticky folder, so one deletion fails while the others
 * still go through.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "TempFolder.h"
#include "Unprivileged.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "library/OfflineStore.h"

namespace plastinka {
namespace {

using testing::TempFolder;

// The store over a documents folder, with no services: clearing needs none.
OfflineStore::CacheClearing clearCache(const std::filesystem::path& documents) {
    Shared shared;
    shared.documentsDirectory = documents;
    shared.offline_json_path = (documents / "offline.json").string();
    // An empty Services is enough, because clearing works only from the documents folder and
    // offline_json_path set above.
    OfflineStore store(shared, Services{});
    return store.clearCache();
}

std::set<std::string> everythingBelow(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // Paths come back relative to the folder and include folders themselves, which is why "sub"
    // and "folder.mp3" appear in the expected set.
    for (const auto& relative : files::subpaths(folder)) names.insert(relative);
    return names;
}

TEST(ClearCache, DeletesTopLevelMp3FilesAndTheOfflineListOnly) {
    TempFolder home;
    // Besides the ones that should go, the kept names cover an upper or mixed case extension, a
    // bare ".mp3", ".mp3" not at the end, no dot at all, a file in a subfolder, a folder named
    // like a recording and the other JSON files.
    for (const char* name : {"101.mp3", "202.mp3", "x.MP3", "y.Mp3", ".mp3", "notes.mp3.txt", "mp3",
                             "sub/303.mp3", "folder.mp3/inner.mp3", "settings.plist",
                             "offline.json", "offline_pl.json", "8F3A-22.json"}) {
        home.file(name);
    }
    // A link named like a recording goes; what it points to stays.
    std::filesystem::create_symlink(home.path() / "sub/303.mp3", home.path() / "link.mp3");

    auto result = clearCache(home.path());

    EXPECT_EQ(everythingBelow(home.path()),
              (std::set<std::string>{"x.MP3", "y.Mp3", ".mp3", "notes.mp3.txt", "mp3", "sub",
                                     "sub/303.mp3", "folder.mp3", "folder.mp3/inner.mp3",
                                     "settings.plist", "offline_pl.json", "8F3A-22.json"}));
    // The order of removed is not fixed, so it is sorted before comparing.
    std::sort(result.removed.begin(), result.removed.end());
    EXPECT_EQ(result.removed,
              (std::vector<std::string>{"101.mp3", "202.mp3", "link.mp3", "offline.json"}));
    EXPECT_TRUE(result.failed.empty());
}

TEST(ClearCache, NothingToClearIsNoError) {
    TempFolder home;
    home.file("settings.plist");
    auto result = clearCache(home.path());
    EXPECT_TRUE(result.removed.empty());
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(everythingBelow(home.path()), std::set<std::string>{"settings.plist"});
    // A documents folder that went away is no error either.
    EXPECT_TRUE(clearCache(home.path() / "gone").removed.empty());
}

TEST(ClearCache, AFileThatCannotBeDeletedIsSkippedAndTheRestDone) {
    if (!testing::isRoot()) {
        GTEST_SKIP() << "needs root to give the files to another user";
    }
    // In a sticky folder a user may delete only their own files: "nobody"
    // owns everything but one recording.
    TempFolder home;
    ::chmod(home.path().c_str(), 01777);
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3", "offline.json", "settings.plist"}) {
        ::chown(home.file(name).c_str(), testing::kNobody, testing::kNobody);
    }
    home.file("2.mp3");  // rewritten: still nobody's
    ::chown((home.path() / "2.mp3").c_str(), 0, 0);

    // clearCache runs as the unprivileged user and its failed names come back joined; after the
    // chown above 2.mp3 belongs to root, so it is the only one that fails.
    auto seen = testing::runUnprivileged([&] {
        auto result = clearCache(home.path());
        std::string text;
        for (const auto& name : result.failed) text += "failed:" + name + ";";
        return text;
    });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, "failed:2.mp3;");
    // settings.plist stays because it is not cache, and 2.mp3 stays because that user could not
    // delete it.
    EXPECT_EQ(everythingBelow(home.path()), (std::set<std::string>{"2.mp3", "settings.plist"}));
}

}  // namespace
}  // namespace plastinka
