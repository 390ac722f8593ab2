// A process killed with SIGKILL while it rewrites a large local playlist
// leaves the file as it was before that rewrite or after it, never cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "PlaylistsTestSupport.h"
#include "core/Shared.h"
#include "library/LocalPlaylistStore.h"
#include "platform/Files.h"

extern char** environ;

namespace plastinka {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Whether `folder` holds the temporary file of a rewrite of `name` by `pid`.
bool rewriteUnderWay(const fs::path& folder, const std::string& name, pid_t pid) {
    const std::string prefix = "." + name + ".tmp-" + std::to_string(pid) + "-";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(PlaylistRewriteKillTest, AKilledRewriteLeavesTheEarlierFileWhole) {
    const fs::path home = test::freshFolder("home");
    const std::string id = "BIG-1";
    const std::string name = id + ".json";
    constexpr int kRecords = 10000;
    std::vector<Value> records;
    for (int aid = 1; aid <= kRecords; ++aid)
        records.push_back(test::track(aid, "Запись номер " + std::to_string(aid)));
    const Value original = Value::list(records);
    test::writeJson(home / name, original);

    std::size_t stored = kRecords;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string homeText = home.string();
        char* argv[] = {const_cast<char*>(PLAYLIST_REWRITER), const_cast<char*>(homeText.c_str()),
                        const_cast<char*>(id.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, PLAYLIST_REWRITER, nullptr, nullptr, argv, environ), 0);

        // Killed while a new version is being written beside the file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool caught = false;
        while (!caught && std::chrono::steady_clock::now() < deadline) {
            caught = rewriteUnderWay(home, name, pid);
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // it must not end by itself
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(caught) << "no rewrite seen under way";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // The file reads back whole: the original records, then the appended
        // ones in order, none lost that an earlier round stored.
        const Value now = test::readJson(home / name);
        ASSERT_TRUE(now.isList());
        ASSERT_GE(now.size(), stored);
        for (std::size_t i = 0; i < kRecords; ++i)
            ASSERT_EQ(now.asList()[i], original.asList()[i]) << "record " << i;
        // Each round starts its aids again at 1000000.
        std::size_t appendedThisRound = now.size() - stored;
        for (std::size_t i = 0; i < appendedThisRound; ++i)
            ASSERT_EQ(now.asList()[stored + i].find("aid")->textForm(),
                      std::to_string(1000000 + i));
        stored = now.size();
    }

    // The next writer is not put off by what the killed ones left behind.
    Shared shared;
    shared.documentsDirectory = home;
    shared.offline_pl_json_path = (home / "offline_pl.json").string();
    shared.plSomeId = id;
    LocalPlaylistStore store(shared);
    store.loadPlaylistContent(id);
    EXPECT_EQ(shared.tempAlbumArray.size(), stored);
    ASSERT_TRUE(store.appendPlaylistItem(test::track(7, "после")));
    EXPECT_EQ(test::readJson(home / name).size(), stored + 1);
    EXPECT_TRUE(test::asideFiles(home, name).empty());
}

}  // namespace
}  // namespace plastinka
