// Editing calls against the service's stored state: each test starts its own
// service, edits through the API, and reads the state back (also after a
// restart on the same data folder).
#include <thread>

#include "ContractSupport.h"

using namespace contract;
using plastinka::testing::LocalServiceOptions;

namespace {

// Every test gets a fresh service of its own, so edits made by one test are never seen by another.
class ServiceEdits : public ::testing::Test {
  protected:
    // Runs before each test: starts the service with default options and keeps its token for every
    // call the test makes.
    void SetUp() override {
        service_ = std::make_unique<LocalService>();
        token_ = service_->token();
    }

    // Goes through response(), so an answer holding an "error" fails the test instead of coming
    // back as data.
    Json call(const std::string& method, const std::string& query) {
        return response(*service_, method, query, token_);
    }
    // The aids in list order; the default query reads all of account 1, and adding an album_id
    // narrows it to that album.
    std::vector<int64_t> list(const std::string& query = "uid=1") {
        return aidsOf(call("audio.get", query));
    }
    // Stops the service and starts it again on the same data folder.
    void restart() {
        // The next service gets only the data folder from the old one, so whatever it lists can
        // only come from state the first service stored there.
        LocalServiceOptions options;
        options.dataDir = service_->dataDir();
        auto next = std::make_unique<LocalService>(options);
        service_->stop();
        // The first service owns (and finally removes) the folder.
        if (!keepAlive_) keepAlive_ = std::move(service_);
        // On a second restart keepAlive_ is already set, so this assignment destroys the stopped
        // in-between service while the first one keeps the folder.
        service_ = std::move(next);
        token_ = service_->token();
    }

    std::unique_ptr<LocalService> keepAlive_;
    std::unique_ptr<LocalService> service_;
    std::string token_;
};

// Returns a copy of v with the element at index from taken out and put back at index to, the rest
// keeping their order; from must be a valid index and to at most size minus one. For example
// {a,b,c,d,e} with from 3 and to 0 gives {d,a,b,c,e}, and with from 1 and to 3 gives {a,c,d,b,e}.
std::vector<int64_t> moved(std::vector<int64_t> v, size_t from, size_t to) {
    const int64_t x = v[from];
    v.erase(v.begin() + static_cast<long>(from));
    v.insert(v.begin() + static_cast<long>(to), x);
    return v;
}

// Moving up names "after=0" and the aid now at the target row as "before"; moving down names the
// aid at the target row as "after" and "before=0". The moved() helper gives the expected order in
// both cases.
TEST_F(ServiceEdits, ReorderFollowsAfterAndBeforeAndPersists) {
    const auto start = list();
    // Rows 0 to 3 are indexed below.
    ASSERT_GE(start.size(), 5u);
    const auto s = [](int64_t aid) { return std::to_string(aid); };

    // Row 3 to row 0: after "0", before the aid at row 0.
    EXPECT_EQ(call("audio.reorder", "aid=" + s(start[3]) + "&after=0&before=" + s(start[0])), 1);
    auto expected = moved(start, 3, 0);
    EXPECT_EQ(list(), expected);

    // Row 1 to row 3 (moved down): after the aid at row 3, before "0".
    const auto now = list();
    EXPECT_EQ(call("audio.reorder", "aid=" + s(now[1]) + "&after=" + s(now[3]) + "&before=0"), 1);
    expected = moved(now, 1, 3);
    EXPECT_EQ(list(), expected);

    // The same order after a restart shows the reorder reached the data folder.
    restart();
    EXPECT_EQ(list(), expected);
}

TEST_F(ServiceEdits, AlbumMovesAddAndDelete) {
    // The title is percent-encoded because a raw "&" or "?" would split the query; the title must
    // come back unchanged.
    const Json created = call("audio.addAlbum", "title=" + percentEncode("Новый & альбом?"));
    ASSERT_TRUE(created.is_object());
    const int64_t album = created["album_id"];
    const Json albums = call("audio.getAlbums", "uid=1");
    // Element 0 of the albums answer is a count: it is 4 after this add and falls back to 3 after
    // the delete below.
    EXPECT_EQ(albums[0], 4);
    EXPECT_EQ(albums.back()["title"], "Новый & альбом?");

    const auto all = list();
    const std::string a = std::to_string(all[5]), b = std::to_string(all[7]);
    // A trailing comma and a repeated aid, as the player sends them.
    EXPECT_EQ(call("audio.moveToAlbum",
                   "album_id=" + std::to_string(album) + "&aids=" + b + "," + a + "," + b + ","),
              1);
    const std::string inAlbum = "album_id=" + std::to_string(album) + "&uid=1";
    // Album order follows the list order (all[5] before all[7]), although the aids were sent as
    // b,a,b; the repeated aid is added only once.
    EXPECT_EQ(list(inAlbum), (std::vector<int64_t>{all[5], all[7]}));
    // The two moved records carry the new album and its title, and every other record either has
    // no album or a different one.
    for (const Json& r : call("audio.get", "uid=1")) {
        if (r["aid"] == all[5] || r["aid"] == all[7]) {
            EXPECT_EQ(r["album"], album);
            EXPECT_EQ(r["album_title"], "Новый & альбом?") << "the album's title goes with it";
        } else if (r.contains("album")) {
            EXPECT_NE(r["album"], album);
        }
    }

    // Album 0 takes a recording out.
    EXPECT_EQ(call("audio.moveToAlbum", "album_id=0&aids=" + a + ","), 1);
    EXPECT_EQ(list(inAlbum), (std::vector<int64_t>{all[7]}));

    // The album still holds only all[7] after the restart, so the removal was stored.
    restart();
    EXPECT_EQ(list(inAlbum), (std::vector<int64_t>{all[7]}));
    EXPECT_EQ(call("audio.deleteAlbum", "album_id=" + std::to_string(album)), 1);
    EXPECT_EQ(call("audio.getAlbums", "uid=1")[0], 3);
    EXPECT_EQ(list(), all) << "deleting an album keeps its recordings";
    for (const Json& r : call("audio.get", "uid=1")) {
        if (r["aid"] == all[7]) {
            EXPECT_FALSE(r.contains("album"));
            EXPECT_FALSE(r.contains("album_title"));
        }
    }
    // Deleting the same album a second time is an error with code 100.
    EXPECT_EQ(errorCode(callMethod(*service_, "audio.deleteAlbum",
                                   "album_id=" + std::to_string(album), token_)),
              100);
}

TEST_F(ServiceEdits, AddAndDeleteRecordings) {
    // With count=1 the answer has two elements, element 0 and one record, so found[1] is the
    // record.
    const Json found = call("audio.search", "q=" + percentEncode("Morning Tide") + "&count=1");
    ASSERT_EQ(found.size(), 2u);
    const Json source = found[1];
    // The source must belong to another owner, so that audio.add makes a copy owned by account 1.
    ASSERT_NE(source["owner_id"], 1);
    const std::string sourceQuery = "aid=" + std::to_string(source["aid"].get<int64_t>()) +
                                    "&oid=" + std::to_string(source["owner_id"].get<int64_t>());

    const auto before = list();
    const Json added = call("audio.add", sourceQuery + "&count=50");
    // audio.add answers the new aid as a plain integer, and the copy goes to the top of the list.
    ASSERT_TRUE(added.is_number_integer());
    const Json first = call("audio.get", "uid=1")[0];
    EXPECT_EQ(first["aid"], added);
    EXPECT_EQ(first["title"], source["title"]);
    EXPECT_EQ(first["owner_id"], 1);

    // Someone else's recording cannot be deleted.
    EXPECT_EQ(errorCode(callMethod(*service_, "audio.delete", sourceQuery + "&count=50", token_)),
              15);
    // Deleting the copy restores the earlier list and also removes its stream.
    EXPECT_EQ(call("audio.delete", "aid=" + added.dump() + "&oid=1&count=50"), 1);
    EXPECT_EQ(list(), before);
    EXPECT_EQ(service_->get("/audio/" + added.dump() + ".mp3").status, 404);
}

// Six threads each send 15 reorders at the same time; the resulting order cannot be predicted, but
// no aid may be lost or duplicated.
TEST_F(ServiceEdits, ParallelEditsKeepTheListWhole) {
    const auto start = list();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // Positions come from the thread and loop numbers. With 30 records, t=1 and i=2
                // give from (7+6)%30=13 and to (5+22+1)%30=28. Aids are always taken from start,
                // so each request names an aid that exists, whatever the current order is.
                const size_t from = static_cast<size_t>((t * 7 + i * 3) % start.size());
                const size_t to = static_cast<size_t>((t * 5 + i * 11 + 1) % start.size());
                if (from == to) continue;
                const Json answer = callMethod(*service_, "audio.reorder",
                                               "aid=" + std::to_string(start[from]) + "&after=" +
                                                   std::to_string(start[to]) + "&before=0",
                                               token_);
                // A call counts as failed when its answer has no "response"; the count is atomic
                // because all six threads add to it.
                if (!answer.contains("response")) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    auto after = list();
    EXPECT_EQ(after.size(), start.size());
    // Sorting both lists compares them as sets of aids, ignoring the order the concurrent moves
    // produced.
    std::sort(after.begin(), after.end());
    auto sorted = start;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(after, sorted);
}

}  // namespace
