// The local playlist store against real files in a fresh folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "PlaylistsTestSupport.h"
#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "library/LocalPlaylistStore.h"
#include "platform/Files.h"

namespace plastinka {
namespace {

namespace fs = std::filesystem;
using json::Value;

class LocalPlaylistStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = test::freshFolder("store");
        shared.documentsDirectory = home;
        shared.offline_pl_json_path = (home / "offline_pl.json").string();
    }

    // Opens a playlist as the main screen does in mode 6.
    void open(const std::string& id) {
        shared.plSomeId = id;
        store.loadPlaylistContent(id);
        shared.audioGetJSON = shared.tempAlbumArray;
    }

    std::vector<std::string> storedAids(const std::string& id) {
        return test::aidsOf(test::readJson(home / (id + ".json")));
    }

    fs::path home;
    Shared shared;
    LocalPlaylistStore store{shared};
    test::LogCapture logs;
};

TEST_F(LocalPlaylistStoreTest, FirstPlaylistMakesTheIndexButNoContentFile) {
    ASSERT_FALSE(fs::exists(shared.offline_pl_json_path));
    auto id = store.addLocalPlaylist("Дорога");
    ASSERT_TRUE(id);
    EXPECT_TRUE(LocalPlaylistStore::isSafeIdentifier(*id));
    EXPECT_EQ(id->size(), 36u);

    Value index = test::readJson(shared.offline_pl_json_path);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.asList()[0].find("title")->asString(), "Дорога");
    EXPECT_EQ(index.asList()[0].find("album_id")->asString(), *id);
    EXPECT_EQ(index.asList()[0].size(), 2u);
    EXPECT_FALSE(fs::exists(home / (*id + ".json")));
    EXPECT_EQ(*shared.localAlbumsJSON, index);

    // The same name again is a second playlist with its own identifier.
    auto second = store.addLocalPlaylist("Дорога");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *id);
    EXPECT_EQ(test::readJson(shared.offline_pl_json_path).size(), 2u);
}

TEST_F(LocalPlaylistStoreTest, NamesAreKeptAsTypedAndEmptyOnesRefused) {
    const std::string longName(10000, 'x');
    for (const std::string& name :
         {std::string(" "), std::string("   "), longName, std::string("a&b=c+d#e?f \"g\" \\ h")}) {
        ASSERT_TRUE(store.addLocalPlaylist(name)) << name.substr(0, 20);
    }
    EXPECT_FALSE(store.addLocalPlaylist(""));
    Value index = test::readJson(shared.offline_pl_json_path);
    ASSERT_EQ(index.size(), 4u);
    EXPECT_EQ(index.asList()[0].find("title")->asString(), " ");
    EXPECT_EQ(index.asList()[2].find("title")->asString(), longName);
    EXPECT_EQ(index.asList()[3].find("title")->asString(), "a&b=c+d#e?f \"g\" \\ h");
}

TEST_F(LocalPlaylistStoreTest, ContentFileAppearsWithTheFirstTrackAndKeepsDuplicates) {
    auto id = *store.addLocalPlaylist("Mix");
    open(id);
    EXPECT_EQ(shared.tempAlbumArray.size(), 0u);
    EXPECT_FALSE(fs::exists(home / (id + ".json")));  // opening writes nothing

    Value track = test::track(7, "Song");
    ASSERT_TRUE(store.appendPlaylistItem(track));
    EXPECT_EQ(storedAids(id), (std::vector<std::string>{"7"}));
    EXPECT_TRUE(logs.has("f_path: " + (home / (id + ".json")).string()));

    // The whole record is stored, not only the keys the list shows.
    EXPECT_EQ(test::readJson(home / (id + ".json")).asList()[0], track);

    ASSERT_TRUE(store.appendPlaylistItem(track));
    EXPECT_EQ(storedAids(id), (std::vector<std::string>{"7", "7"}));
    EXPECT_EQ(shared.tempAlbumArray.size(), 2u);

    open(id);
    ASSERT_TRUE(store.removePlaylistItem("7"));
    EXPECT_EQ(storedAids(id), (std::vector<std::string>{"7"}));
    // The open playlist was read again from the file.
    EXPECT_EQ(shared.audioGetJSON->size(), 1u);

    // An aid that is not there rewrites the playlist unchanged.
    ASSERT_TRUE(store.removePlaylistItem("99"));
    EXPECT_EQ(storedAids(id), (std::vector<std::string>{"7"}));
}

// Appending adds to what the file holds, even when the file or the list in
// memory changed since the store last saw them.
TEST_F(LocalPlaylistStoreTest, AppendingFollowsTheFileNotAStaleList) {
    auto id = *store.addLocalPlaylist("Shared");
    open(id);
    ASSERT_TRUE(store.appendPlaylistItem(test::track(1, "a")));
    ASSERT_TRUE(store.appendPlaylistItem(test::track(2, "b")));  // from memory
    EXPECT_EQ(storedAids(id), (std::vector<std::string>{"1", "2"}));

    // Another writer changed the file.
    test::writeJson(home / (id + ".json"),
                    Value::list(std::vector<Value>{test::track(1, "a"), test::track(2, "b"),
                                                   test::track(9, "other")}));
    ASSERT_TRUE(store.appendPlaylistItem(test::track(3, "c")));
    EXPECT_EQ(storedAids(id), (std::vector<std::string>{"1", "2", "9", "3"}));

    // Something else (an album's content, say) took the list's place.
    shared.tempAlbumArray = Value::list(std::vector<Value>{test::track(77, "album")});
    ASSERT_TRUE(store.appendPlaylistItem(test::track(4, "d")));
    EXPECT_EQ(storedAids(id), (std::vector<std::string>{"1", "2", "9", "3", "4"}));
}

// An append adds the record's bytes to the file's: what the store wrote
// itself stays exactly what the JSON writer makes of the whole list, and a
// file laid out by another hand still reads back as every record in order.
TEST_F(LocalPlaylistStoreTest, AppendedFilesReadBackWhole) {
    const Value a = test::track(1, "a"), b = test::track(2, "b \"quoted\" ]");
    auto text = [](const Value& v) {
        return *json::JSONSerializer::serializer().serializeObject(v);
    };
    const std::vector<std::pair<const char*, std::string>> layouts = {
        {"compact", "[" + text(a) + "]"},
        {"spaced, newline at the end", "[\n  " + text(a) + "\n]\n"},
        {"tabs and CRLF", "[\t" + text(a) + "\t]\r\n\r\n"},
        {"empty with spaces", "[ ]"},
    };
    for (const auto& [name, bytes] : layouts) {
        SCOPED_TRACE(name);
        const std::string id = "LAYOUT-1";
        const fs::path file = home / (id + ".json");
        ASSERT_TRUE(files::writeAtomically(file, bytes));
        const bool empty = std::string(name).rfind("empty", 0) == 0;
        for (bool reopen : {true, false}) {  // read afresh, then from memory
            if (reopen) open(id);
            ASSERT_TRUE(store.appendPlaylistItem(b));
        }
        const std::vector<Value> expected =
            empty ? std::vector<Value>{b, b} : std::vector<Value>{a, b, b};
        EXPECT_EQ(test::readJson(file), Value::list(expected));
        EXPECT_EQ(shared.tempAlbumArray, Value::list(expected));
        // A file the store made itself stays the JSON writer's.
        if (name == std::string("compact") || empty) {
            EXPECT_EQ(*files::readAll(file), text(Value::list(expected)));
        }
    }
}

TEST_F(LocalPlaylistStoreTest, MovesFollowTheListOrder) {
    struct Case {
        int from, to;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {2, 0, {"3", "1", "2"}},                           // the last to the top
        {0, 2, {"2", "3", "1"}},                           // the top to the end
        {0, 1, {"2", "1", "3"}}, {1, 1, {"1", "2", "3"}},  // no move, still rewritten
        {0, 7, {"2", "3", "1"}},                           // past the end appends
        {5, 0, {"1", "2", "3"}},                           // no such row: nothing changes
    };
    auto id = *store.addLocalPlaylist("Order");
    for (const auto& c : cases) {
        test::writeJson(home / (id + ".json"),
                        Value::list(std::vector<Value>{test::track(1, "a"), test::track(2, "b"),
                                                       test::track(3, "c")}));
        open(id);
        store.movePlaylistItem(c.from, c.to);
        EXPECT_EQ(storedAids(id), c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(test::aidsOf(*shared.audioGetJSON), c.expected) << c.from << " -> " << c.to;
    }
    EXPECT_TRUE(logs.has("fromIndex: 2   toIndex: 0 "));
}

TEST_F(LocalPlaylistStoreTest, DeletingAPlaylistKeepsTheOthersInOrder) {
    auto a = *store.addLocalPlaylist("A");
    auto b = *store.addLocalPlaylist("B");
    auto c = *store.addLocalPlaylist("C");
    open(b);
    ASSERT_TRUE(store.appendPlaylistItem(test::track(1, "x")));
    ASSERT_TRUE(fs::exists(home / (b + ".json")));

    store.loadLocalPlaylists();
    ASSERT_TRUE(store.removeLocalPlaylist(b));
    Value index = test::readJson(shared.offline_pl_json_path);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.asList()[0].find("album_id")->asString(), a);
    EXPECT_EQ(index.asList()[1].find("album_id")->asString(), c);
    EXPECT_FALSE(fs::exists(home / (b + ".json")));

    // The last one leaves an empty array behind.
    ASSERT_TRUE(store.removeLocalPlaylist(a));
    ASSERT_TRUE(store.removeLocalPlaylist(c));
    EXPECT_EQ(test::readJson(shared.offline_pl_json_path).size(), 0u);
}

// Files that do not hold what they should are read as empty and moved aside,
// whole, before anything replaces them.
TEST_F(LocalPlaylistStoreTest, UnreadableFilesAreSetAsideBeforeARewrite) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"not JSON", "[{\"title\": \"Old\", \"album_id\": \"A-1\"}"},
        {"an object", "{\"title\": \"Old\"}"},
        {"a number", "42"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The index.
        ASSERT_TRUE(files::writeAtomically(shared.offline_pl_json_path, c.bytes));
        store.loadLocalPlaylists();
        EXPECT_EQ(shared.localAlbumsJSON->size(), 0u);
        EXPECT_EQ(test::asideFiles(home, "offline_pl.json").size(), 0u);  // reading moves nothing
        auto id = store.addLocalPlaylist("New");
        ASSERT_TRUE(id);
        EXPECT_EQ(test::readJson(shared.offline_pl_json_path).size(), 1u);
        auto aside = test::asideFiles(home, "offline_pl.json");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(*files::readAll(aside[0]), c.bytes);
        EXPECT_TRUE(logs.has(aside[0].string()));

        // A playlist's content file.
        const auto content = home / (*id + ".json");
        ASSERT_TRUE(files::writeAtomically(content, c.bytes));
        open(*id);
        EXPECT_EQ(shared.tempAlbumArray.size(), 0u);
        ASSERT_TRUE(store.appendPlaylistItem(test::track(5, "t")));
        EXPECT_EQ(storedAids(*id), (std::vector<std::string>{"5"}));
        auto contentAside = test::asideFiles(home, *id + ".json");
        ASSERT_EQ(contentAside.size(), 1u);
        EXPECT_EQ(*files::readAll(contentAside[0]), c.bytes);
    }
}

// Identifiers become file names only when they are letters, digits and "-".
TEST_F(LocalPlaylistStoreTest, UnsafeIdentifiersNeverBecomePaths) {
    // A file next to the documents folder that a bad identifier would reach.
    const fs::path outside = home.parent_path() / "victim.json";
    test::writeJson(outside, Value::list(std::vector<Value>{test::track(1, "keep")}));
    test::writeJson(
        shared.offline_pl_json_path,
        Value::list(std::vector<Value>{
            Value::dictionary(
                {{"title", Value::string("Escape")}, {"album_id", Value::string("../victim")}}),
            Value::dictionary({{"title", Value::string("No id")}}),
            Value::dictionary({{"title", Value::string("Number")}, {"album_id", Value::int32(7)}}),
        }));

    for (const char* bad : {"../victim", "", "a/b", "a.b", "a b", "..", "ä"})
        EXPECT_FALSE(LocalPlaylistStore::isSafeIdentifier(bad)) << bad;
    EXPECT_FALSE(LocalPlaylistStore::isSafeIdentifier(std::string(65, 'a')));

    open("../victim");
    EXPECT_EQ(shared.tempAlbumArray.size(), 0u);
    EXPECT_FALSE(store.appendPlaylistItem(test::track(2, "x")));
    EXPECT_FALSE(store.movePlaylistItem(0, 0));
    EXPECT_FALSE(store.removePlaylistItem("1"));

    // The entries can still be deleted; the outside file stays.
    store.loadLocalPlaylists();
    EXPECT_TRUE(store.removeLocalPlaylist("../victim"));
    EXPECT_TRUE(store.removeLocalPlaylist(""));
    EXPECT_EQ(test::aidsOf(test::readJson(outside)), (std::vector<std::string>{"1"}));
    Value index = test::readJson(shared.offline_pl_json_path);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.asList()[0].find("title")->asString(), "Number");

    // A numeric identifier is fine as a file name.
    open("7");
    EXPECT_TRUE(store.appendPlaylistItem(test::track(3, "y")));
    EXPECT_TRUE(fs::exists(home / "7.json"));
}

// A write that fails is logged with the path and the reason, and the lists
// in memory are read again, so the screen shows what the files hold.
TEST_F(LocalPlaylistStoreTest, AFailedWriteLeavesTheFilesAndTheListsAsStored) {
    auto id = *store.addLocalPlaylist("Kept");
    open(id);
    ASSERT_TRUE(store.appendPlaylistItem(test::track(1, "first")));
    const std::string indexBefore = *files::readAll(shared.offline_pl_json_path);
    const std::string contentBefore = *files::readAll(home / (id + ".json"));

    // No file may grow past its present size (this process runs as any user,
    // root included, so permissions cannot stand in for a full disk).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = std::min(indexBefore.size(), contentBefore.size());
    setrlimit(RLIMIT_FSIZE, &tight);
    const bool added = store.addLocalPlaylist("Lost").has_value();
    const bool appended = store.appendPlaylistItem(test::track(2, "second"));
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(added);
    EXPECT_FALSE(appended);
    EXPECT_EQ(*files::readAll(shared.offline_pl_json_path), indexBefore);
    EXPECT_EQ(*files::readAll(home / (id + ".json")), contentBefore);
    EXPECT_EQ(shared.localAlbumsJSON->size(), 1u);
    EXPECT_EQ(test::aidsOf(shared.tempAlbumArray), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(logs.has("cannot write " + shared.offline_pl_json_path));
    EXPECT_TRUE(logs.has("cannot write " + (home / (id + ".json")).string()));
}

}  // namespace
}  // namespace plastinka
