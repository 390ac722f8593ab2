// Loading the shared track list per list mode, without widgets, against the
// real local service on the manual clock.
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "RecordingParts.h"
#include "ServiceFixture.h"
#include "core/CurrentList.h"
#include "core/Shared.h"
#include "library/ListLoading.h"
#include "library/LocalPlaylistStore.h"
#include "library/OfflineStore.h"
#include "platform/Files.h"

namespace plastinka {
namespace {

// Written as offline.json before the stores are made; its only title, "Kept", is how firstTitle()
// tells the downloaded list from one the service sent.
constexpr const char* kDownloaded = R"([
  {"aid":901,"owner_id":1,"artist":"Offline","title":"Kept","url":"http://127.0.0.1:1/901.mp3"}
])";

using testing::RecordingList;

// The two lambdas handed to ListLoading read reachable and count rechecks, so each test can decide
// whether the service counts as reachable and see how often the sign-in check was asked for.
class ListLoadingTest : public testing::ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        shared.documentsDirectory = home.path().toStdString();
        shared.access_token = token;
        shared.user_id = "1";
        shared.currentList = &list;
        ASSERT_TRUE(
            files::writeAtomically(shared.documentsDirectory / "offline.json", kDownloaded));
        offline = std::make_unique<OfflineStore>(shared, services);
        playlists = std::make_unique<LocalPlaylistStore>(shared);
        // The stores go into services before ListLoading is made, so it is built with both in
        // place.
        services.offline = offline.get();
        services.playlists = playlists.get();
        loading = std::make_unique<ListLoading>(
            shared, services, [this] { return reachable; }, [this] { ++rechecks; });
    }
    void TearDown() override {
        ServiceFixture::TearDown();
        loading.reset();
    }

    std::vector<std::string> sentPaths() {
        std::vector<std::string> paths;
        for (const auto& r : service->requests()) paths.push_back(r.path);
        return paths;
    }
    // Gives "" when there is no list, when it is not a list or when it is empty, and also when the
    // first entry has no title.
    std::string firstTitle() const {
        if (!shared.audioGetJSON || !shared.audioGetJSON->isList() ||
            shared.audioGetJSON->size() == 0)
            return "";
        const json::Value* title = shared.audioGetJSON->asList()[0].find("title");
        return title ? std::string(title->asString()) : std::string();
    }

    QTemporaryDir home;
    Shared shared;
    RecordingList list;
    std::unique_ptr<OfflineStore> offline;
    std::unique_ptr<LocalPlaylistStore> playlists;
    std::unique_ptr<ListLoading> loading;
    bool reachable = true;
    int rechecks = 0;
};

TEST_F(ListLoadingTest, EachModeLoadsFromWhereItsListLives) {
    auto playlist = playlists->addLocalPlaylist("Дорога");
    ASSERT_TRUE(playlist);
    struct Case {
        const char* what;
        ListMode mode;
        bool reachable;
        std::optional<std::string> someId;
        std::vector<std::string> requests;
        bool offlineList;  // audioGetJSON is the downloaded list
    };
    const Case cases[] = {
        {"own, online", ListMode::OwnRecordings, true, {}, {"/method/audio.get"}, false},
        {"own, offline", ListMode::OwnRecordings, false, {}, {}, true},
        {"downloaded", ListMode::Downloaded, true, {}, {}, true},
        {"album being filled",
         ListMode::FillingServiceAlbum,
         true,
         "1",
         {"/method/audio.get", "/method/audio.get"},
         false},
        {"playlist being filled",
         ListMode::FillingLocalPlaylist,
         true,
         *playlist,
         {"/method/audio.get"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case clears the request log, the list and the reload count, so its expectations do
        // not depend on the cases before it.
        service->reset();
        shared.audioGetJSON.reset();
        list.reloads = 0;
        reachable = c.reachable;
        shared.plMode = c.mode;
        shared.plSomeId = c.someId;
        loading->getMyMusic();
        // Waits until exactly the expected number of requests went out and the indicator is back
        // at zero; for the offline and downloaded cases that means zero requests.
        ASSERT_TRUE(waitFor([&] {
            return service->requests().size() == c.requests.size() && indicator.count() == 0;
        }));
        // The extra 0.3 seconds gives any late request time to go out, so sentPaths would catch
        // one more than expected.
        settle(0.3);
        EXPECT_EQ(sentPaths(), c.requests);
        EXPECT_EQ(firstTitle() == "Kept", c.offlineList) << firstTitle();
        // Every mode ends with a non-empty list, whether from the service or the downloaded "Kept"
        // record.
        EXPECT_FALSE(firstTitle().empty());
        EXPECT_GE(list.reloads, 1);
    }
    // A local playlist's own file is its list: empty while nothing was added.
    shared.plMode = ListMode::LocalPlaylist;
    shared.plSomeId = *playlist;
    // The checks follow at once, with no waiting, so this mode's list is already set when
    // getMyMusic returns.
    loading->getMyMusic();
    ASSERT_TRUE(shared.audioGetJSON && shared.audioGetJSON->isList());
    EXPECT_EQ(shared.audioGetJSON->size(), 0u);
}

TEST_F(ListLoadingTest, ARefusalAsksForTheSignInCheckOnceAndNotForItsOwnReload) {
    // Every audio.get answers with error 201; times is set to -1, and the test expects each later
    // request to be refused as well.
    testing::FaultRule refusals;
    refusals.path = "/method/audio.get";
    refusals.times = -1;
    refusals.body = R"({"error":{"error_code":201,"error_msg":"Access denied"}})";
    service->setFault(refusals);

    loading->getMyMusic();
    // The first refusal asks for the sign-in check through the callback, once.
    ASSERT_TRUE(waitFor([&] { return rechecks == 1; }));
    // The check accepted the token and loads again: refused again, left alone.
    loading->getMyMusic();
    ASSERT_TRUE(waitFor([&] { return service->requests("/method/audio.get").size() == 2u; }));
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
    settle(0.3);
    // The second load counts as the check's own reload, so its refusal asks for no new check and
    // leaves audioGetJSON unset.
    EXPECT_EQ(rechecks, 1);
    EXPECT_FALSE(shared.audioGetJSON);

    // A check that ended without loading forgets the mark: the next refusal
    // (a load the user asked for) is checked again.
    loading->getMyMusic();
    ASSERT_TRUE(waitFor([&] { return rechecks == 2; }));
    // Clearing the mark makes the next refusal ask for a check again, taking the count from 2 to
    // 3.
    loading->forgetRecheck();
    loading->getMyMusic();
    ASSERT_TRUE(waitFor([&] { return rechecks == 3; }));
}

}  // namespace
}  // namespace plastinka
