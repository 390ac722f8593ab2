// The store against a real SQLite file: list order, reorder, album moves,
// search folding, tokens.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Database.h"
#include "Seed.h"
#include "Store.h"

using namespace plastinka::service;

namespace {

// Each test gets its own SQLite file in a temporary folder named after the process id and the test
// name, so tests running side by side never share a database. Account 1 owns the five recordings
// "a" to "e" and account 2 starts with none.
class ServiceStore : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("plastinka-store-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same process id and test name left behind, so
        // the schema is always created on an empty file.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        db_ = std::make_unique<Database>((dir_ / "db.sqlite3").string());
        // The Store is built on a reference to `*db_`, which is why TearDown destroys `store_`
        // before `db_`.
        store_ = std::make_unique<Store>(*db_);
        store_->createSchema();
        store_->addAccount(1, "", "", "A", "B");
        store_->addAccount(2, "", "", "C", "D");
        for (const char* title : {"a", "b", "c", "d", "e"}) {
            // `aids_` keeps the ids in the order they were added; the tests expect `order()` to
            // equal it right after setup, with no reorder.
            aids_.push_back(store_->addRecording(1, "Artist", title, std::nullopt));
        }
    }
    void TearDown() override {
        // The Store goes first because it refers to the Database; the folder is removed only after
        // both are closed.
        store_.reset();
        db_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Ids of account 1's recordings as `list` returns them, optionally for one album only; the
    // limit of 1000 is far above the handful of recordings any test makes.
    std::vector<int64_t> order(std::optional<int64_t> album = std::nullopt) {
        std::vector<int64_t> out;
        for (const auto& r : store_->list(1, album, 0, 1000)) out.push_back(r.aid);
        return out;
    }

    std::filesystem::path dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Store> store_;
    std::vector<int64_t> aids_;
};

TEST_F(ServiceStore, ReorderPlacesAfterOrBeforeTheNamedRecording) {
    const auto a = aids_[0], b = aids_[1], c = aids_[2], d = aids_[3], e = aids_[4];
    struct Case {
        int64_t aid, after, before;
        std::vector<int64_t> expected;
    };
    // Each case starts from a, b, c, d, e.
    const std::vector<Case> cases{
        {d, 0, a, {d, a, b, c, e}},  // to the top: before the first
        {d, 0, b, {a, d, b, c, e}},  // moved up
        {b, d, 0, {a, c, d, b, e}},  // moved down
        {a, e, 0, {b, c, d, e, a}},  // to the end
        {c, c, 0, {a, b, c, d, e}},  // after itself: nothing moves
    };
    // In each case 0 means "not given": after 0 places the recording before `before`, and before 0
    // places it after `after`.
    for (const Case& k : cases) {
        // Restore the starting order.
        store_->reorder(1, a, 0, b);
        // Rebuilds a, b, c, d, e wherever the previous case left them. From d, a, b, c, e: a is
        // put before b (no change), then b after a, c after b, d after c and e after d give a, b,
        // c, d, e.
        for (size_t i = 1; i < aids_.size(); ++i) store_->reorder(1, aids_[i], aids_[i - 1], 0);
        ASSERT_EQ(order(), aids_);
        // Placing c after itself still reports Done, and the order is unchanged.
        EXPECT_EQ(store_->reorder(1, k.aid, k.after, k.before), Outcome::Done);
        EXPECT_EQ(order(), k.expected) << "moving " << k.aid;
    }
}

TEST_F(ServiceStore, ReorderRefusesUnknownAndForeignRecordings) {
    const int64_t foreign = store_->addRecording(2, "Other", "x", std::nullopt);
    // An unknown recording and an unknown anchor both give NotFound; a recording owned by account
    // 2 gives Forbidden, and none of the three moves anything.
    EXPECT_EQ(store_->reorder(1, 9999, aids_[0], 0), Outcome::NotFound);
    EXPECT_EQ(store_->reorder(1, aids_[0], 9999, 0), Outcome::NotFound);
    EXPECT_EQ(store_->reorder(1, foreign, aids_[0], 0), Outcome::Forbidden);
    EXPECT_EQ(order(), aids_);
}

TEST_F(ServiceStore, AlbumMovesKeepListOrderAndRepeatsAreHarmless) {
    const int64_t album = store_->addAlbum(1, "Mix");
    // aids_[3] is named twice; the album lists b before d, in list order rather than argument
    // order, and holds d only once.
    EXPECT_EQ(store_->moveToAlbum(1, album, {aids_[3], aids_[1], aids_[3]}), Outcome::Done);
    EXPECT_EQ(order(album), (std::vector<int64_t>{aids_[1], aids_[3]}));
    EXPECT_EQ(store_->recording(aids_[1])->albumId, album);

    // Album 0 takes them out again.
    EXPECT_EQ(store_->moveToAlbum(1, 0, {aids_[1]}), Outcome::Done);
    EXPECT_EQ(order(album), (std::vector<int64_t>{aids_[3]}));
    EXPECT_FALSE(store_->recording(aids_[1])->albumId.has_value());

    // An unknown aid changes nothing at all (one transaction).
    EXPECT_EQ(store_->moveToAlbum(1, album, {aids_[0], 9999}), Outcome::NotFound);
    EXPECT_EQ(order(album), (std::vector<int64_t>{aids_[3]}));

    const int64_t foreignAlbum = store_->addAlbum(2, "Theirs");
    EXPECT_EQ(store_->moveToAlbum(1, foreignAlbum, {aids_[0]}), Outcome::Forbidden);

    // Deleting the album keeps its members in the list.
    EXPECT_EQ(store_->deleteAlbum(1, album), Outcome::Done);
    EXPECT_EQ(order(), aids_);
    EXPECT_FALSE(store_->recording(aids_[3])->albumId.has_value());
    // A second delete of the same album finds nothing.
    EXPECT_EQ(store_->deleteAlbum(1, album), Outcome::NotFound);
}

TEST_F(ServiceStore, CopyGoesToTheTopAndDeleteChecksTheOwner) {
    const int64_t theirs = store_->addRecording(2, "Other", "Song", std::nullopt);
    const auto copy = store_->addCopy(1, theirs, 2);
    ASSERT_TRUE(copy.has_value());
    EXPECT_NE(*copy, theirs);
    EXPECT_EQ(order().front(), *copy);
    EXPECT_EQ(store_->recording(*copy)->title, "Song");
    EXPECT_FALSE(store_->addCopy(1, theirs, 1).has_value());  // wrong owner given

    // Account 1 may not remove account 2's recording; removing its own copy works once, then gives
    // NotFound, leaving the five fixture recordings in their order.
    EXPECT_EQ(store_->remove(1, theirs, 2), Outcome::Forbidden);
    EXPECT_EQ(store_->remove(1, *copy, 1), Outcome::Done);
    EXPECT_EQ(store_->remove(1, *copy, 1), Outcome::NotFound);
    EXPECT_EQ(order(), aids_);
}

TEST_F(ServiceStore, SearchFoldsLatinAndCyrillicCase) {
    store_->addRecording(2, "ЁЛКА", "Привет - МИР", std::nullopt);
    store_->addRecording(2, "Zebra", "Crossing", std::nullopt);
    for (const char* query : {"ёлка", "мир", "ПРИВЕТ - м", "zEbRa"}) {
        // Search spans every account and folds case for Latin and Cyrillic, including Ё and ё;
        // `.first` is the total number of matches.
        EXPECT_EQ(store_->search(query, 0, 10).first, 1) << query;
    }
    EXPECT_EQ(store_->search("artist", 0, 10).first, 5);
    // With arguments 1 and 2 the total is still 5, while the page holds only 2 recordings.
    const auto page = store_->search("artist", 1, 2);
    EXPECT_EQ(page.first, 5);
    EXPECT_EQ(page.second.size(), 2u);
    EXPECT_EQ(store_->search("nothing like this", 0, 10).first, 0);
}

TEST_F(ServiceStore, TokensExpireAndAreStoredOnlyAsHashes) {
    const std::string token = store_->issueToken(1, 3600);
    EXPECT_EQ(store_->userForToken(token), 1);
    EXPECT_FALSE(store_->userForToken(token + "x").has_value());
    EXPECT_FALSE(store_->userForToken("").has_value());
    // A lifetime of -1 seconds makes a token that is already expired when issued.
    EXPECT_FALSE(store_->userForToken(store_->issueToken(1, -1)).has_value());
    // Counts rows whose hash column holds the raw token itself; finding none shows the plain token
    // is not what gets stored.
    const bool clear = db_->read([&](Connection& c) {
        auto s = c.prepare("SELECT count(*) FROM tokens WHERE token_hash = ?");
        s.bind(1, token);
        return s.step() && s.integer(0) > 0;
    });
    EXPECT_FALSE(clear);
}

TEST_F(ServiceStore, PasswordsAreCheckedAndTheDemoSeedRunsOnce) {
    Database db((dir_ / "demo.sqlite3").string());
    Store demo(db);
    demo.createSchema();
    seedDemo(demo);
    EXPECT_EQ(demo.checkPassword(kDemoLogin, kDemoPassword), kDemoUserId);
    EXPECT_FALSE(demo.checkPassword(kDemoLogin, "wrong").has_value());
    EXPECT_FALSE(demo.checkPassword("nobody", kDemoPassword).has_value());
    const auto list = demo.list(kDemoUserId, std::nullopt, 0, 1000);
    EXPECT_GE(list.size(), 35u);
    EXPECT_EQ(demo.albums(kDemoUserId).size(), 3u);
    EXPECT_GE(demo.search("", 0, 1).first, 300);
    seedDemo(demo);
    // Running the seed a second time adds no recordings.
    EXPECT_EQ(demo.list(kDemoUserId, std::nullopt, 0, 1000).size(), list.size());
}

}  // namespace
