// The track list's requests, against the real local service.
#include <QtTest/QTest>
#include <functional>
#include <mutex>

#include "ServiceFixture.h"
#include "TracksListFixture.h"
#include "library/OfflineStore.h"
#include "platform/Log.h"

namespace plastinka {
namespace {

// The main list against the suite's local service, signed in as the demo user.
class TracksListServiceTest : public testing::ServiceFixture, public testing::TracksListParts {
  protected:
    // The sign-in values are set before the list is made, so the list starts out with user 1's
    // token and id.
    void SetUp() override {
        ServiceFixture::SetUp();
        shared.access_token = token;
        shared.user_id = "1";
        makeList();
    }
    // The list is dropped before the service fixture tears down, so it never outlives the services
    // it was made on.
    void TearDown() override {
        list.reset();
        ServiceFixture::TearDown();
    }
    TracksListController& makeList() { return TracksListParts::makeList(services); }

    // The user's recordings as the service has them now.
    json::Value recordings(const std::string& album = "") {
        // The album_id parameter is added only when an album is named; otherwise the whole
        // collection is fetched.
        auto reply = service->get("/method/audio.get?uid=1&access_token=" + token +
                                  (album.empty() ? "" : "&album_id=" + album));
        // A reply without a response member fails the test and yields an empty Value, so callers
        // see zero recordings.
        json::Value answer = testing::parseJson(reply.body);
        const json::Value* response = answer.find("response");
        EXPECT_NE(response, nullptr) << reply.body;
        return response ? *response : json::Value();
    }
    // Gives the aid as number text, the form the request parameters are compared against.
    static std::string aidOf(const json::Value& record) { return record.find("aid")->numberText(); }
};

// Row 1 of the own list is deleted; the recordings are fetched fresh so the victim's aid and owner
// match the service.
TEST_F(TracksListServiceTest, DeletingInTheOwnListDeletesAtTheServiceThenReloads) {
    json::Value before = recordings();
    ASSERT_GT(before.size(), 3u);
    shared.audioGetJSON = before;
    list->reloadData();
    const json::Value& victim = before.asList()[1];

    // The indicator rises synchronously when the request goes out, before any reply is handled.
    list->commitEditingStyle(ui::EditingStyle::Delete, {0, 1});
    EXPECT_EQ(indicator.count(), 1);
    // The request is complete once the main screen has been asked for exactly one reload; the
    // indicator must be back to zero by then.
    ASSERT_TRUE(waitFor([&] { return mainScreen.loads == 1; }));
    EXPECT_EQ(indicator.count(), 0);

    auto sent = service->requests("/method/audio.delete");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("aid"), aidOf(victim));
    EXPECT_EQ(sent[0].param("oid"), victim.find("owner_id")->numberText());
    // Besides aid and oid, the delete also carries count 50 and the token as an Authorization
    // header.
    EXPECT_EQ(sent[0].param("count"), "50");
    EXPECT_EQ(sent[0].header("Authorization"), "Token token=\"" + token + "\"");
    json::Value after = recordings();
    EXPECT_EQ(after.size(), before.size() - 1);
    for (const json::Value& record : after.asList()) EXPECT_NE(aidOf(record), aidOf(victim));
    // The row goes only with the reload the main screen does.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), int(before.size()));
}

// Three failing answers are tried in turn: an error object, status 500, and a body that is not
// JSON.
TEST_F(TracksListServiceTest, ARefusedOrFailedDeleteLeavesTheListAsItIs) {
    // Builds a FaultRule bound to the delete path, then lets the case change a single field of it.
    auto fault = [](auto change) {
        testing::FaultRule rule;
        rule.path = "/method/audio.delete";
        change(rule);
        return rule;
    };
    struct Case {
        const char* what;
        testing::FaultRule fault;
    };
    const Case cases[] = {
        {"error answer", fault([](auto& r) {
             r.body = R"({"error":{"error_code":15,"error_msg":"Access denied"}})";
         })},
        {"server failure", fault([](auto& r) { r.status = 500; })},
        {"not JSON", fault([](auto& r) { r.notJson = true; })},
    };
    json::Value before = recordings();
    shared.audioGetJSON = before;
    list->reloadData();
    // Each case clears the recorded requests and installs its own fault. Since nothing reloads,
    // row 0 stays the same record across cases.
    for (const Case& c : cases) {
        service->reset();
        service->setFault(c.fault);
        list->commitEditingStyle(ui::EditingStyle::Delete, {0, 0});
        // With no reload to wait for, the indicator dropping to zero marks the end of the request.
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; })) << c.what;
        EXPECT_EQ(mainScreen.loads, 0) << c.what;
        EXPECT_EQ(service->requests("/method/audio.delete").size(), 1u) << c.what;
    }
    // The rows stay until a reload, which none of these answers asks for.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), int(before.size()));
}

// The target is the aid at the destination index in the array as fetched. For the upward moves 3
// -> 0 and 3 -> 1, before is the target and after is "0". For the downward move 1 -> 3, after is
// the target and before is "0".
TEST_F(TracksListServiceTest, ReorderingAnAlbumSendsTheNeighboursOfTheNewPlace) {
    json::Value all = recordings();
    ASSERT_GE(all.size(), 4u);
    shared.audioGetJSON = all;
    shared.plMode = ListMode::ServiceAlbum;
    shared.plSomeId = "1";
    list->reloadData();
    struct Case {
        int from, to;
        bool afterIsTarget;
    };
    // The three cases run one after another on a list that is never reloaded, so the rows keep the
    // order of all.
    for (const Case& c : {Case{3, 0, false}, Case{3, 1, false}, Case{1, 3, true}}) {
        service->reset();
        list->moveRowAtIndexPath({0, c.from}, {0, c.to});
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
        auto sent = service->requests("/method/audio.reorder");
        ASSERT_EQ(sent.size(), 1u);
        const std::string target = aidOf(all.asList()[c.to]);
        EXPECT_EQ(sent[0].param("aid"), aidOf(all.asList()[c.from]));
        EXPECT_EQ(sent[0].param("after"), c.afterIsTarget ? target : "0");
        EXPECT_EQ(sent[0].param("before"), c.afterIsTarget ? "0" : target);
    }
    // The array itself waits for the album to be fetched again.
    EXPECT_TRUE(shared.audioGetJSON->sameAs(all));
}

// The same track sits at rows 0 and 2. Deleting row 2 sends album_id 0 with the track's aid once
// per occurrence, each followed by a comma.
TEST_F(TracksListServiceTest, TakingATrackOutOfAnAlbumNamesEachOfItsOccurrences) {
    json::Value all = recordings();
    const json::Value& track = all.asList()[0];
    shared.audioGetJSON =
        json::Value::list(std::vector<json::Value>{track, all.asList()[1], track});
    shared.plMode = ListMode::ServiceAlbum;
    list->reloadData();
    list->commitEditingStyle(ui::EditingStyle::Delete, {0, 2});
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
    auto sent = service->requests("/method/audio.moveToAlbum");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("album_id"), "0");
    EXPECT_EQ(sent[0].param("aids"), aidOf(track) + "," + aidOf(track) + ",");
}

// The sink and the test's checks both touch lines, so each holds linesMutex while doing so.
TEST_F(TracksListServiceTest, AnAlbumEditAnsweredWithoutJsonIsLogged) {
    std::mutex linesMutex;
    std::vector<std::string> lines;
    log::setSink([&](log::Level, const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    auto logged = [&](const std::string& text) {
        std::lock_guard lock(linesMutex);
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    struct Case {
        const char* path;
        int mode;
        std::function<void()> edit;
    };
    // Each case names the request its edit should send, the list mode to set, and the edit to
    // perform.
    const Case cases[] = {
        {"/method/audio.reorder", 5,
         [&] {
             list->moveRowAtIndexPath({0, 2}, {0, 0});
         }},
        {"/method/audio.moveToAlbum", 5,
         [&] {
             list->commitEditingStyle(ui::EditingStyle::Delete, {0, 1});
         }},
        {"/method/audio.moveToAlbum", 7, [&] { list->addButtonPress(1); }},
    };
    json::Value all = recordings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Requests and log lines are cleared per case, so each check sees only this edit.
        service->reset();
        {
            std::lock_guard lock(linesMutex);
            lines.clear();
        }
        testing::FaultRule notJson;
        notJson.path = c.path;
        notJson.notJson = true;
        service->setFault(notJson);
        shared.audioGetJSON = all;
        shared.plMode = static_cast<ListMode>(c.mode);
        shared.plSomeId = "1";
        list->reloadData();
        c.edit();
        // The log line comes first; the indicator dropping afterwards shows the request has fully
        // ended.
        ASSERT_TRUE(waitFor([&] { return logged("error: the answer is not JSON"); }));
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
        EXPECT_EQ(service->requests(c.path).size(), 1u);
        // Nothing is fetched again on such an answer.
        EXPECT_TRUE(service->requests("/method/audio.get").empty());
    }
    // Removing the sink keeps later log calls away from lines and linesMutex once this test's
    // locals are gone.
    log::setSink({});
}

// Takes the second album from getAlbums and fills it. The list is given the album's members as
// tempAlbumArray, and its first recording not yet in the album is pressed.
TEST_F(TracksListServiceTest, FillingAnAlbumMovesTheTrackThenShowsItsCheckMark) {
    auto albums = testing::parseJson(
        service->get("/method/audio.getAlbums?uid=1&access_token=" + token).body);
    const json::Value* response = albums.find("response");
    ASSERT_TRUE(response && response->size() >= 2);
    const std::string album = response->asList()[1].find("album_id")->numberText();
    json::Value members = recordings(album);

    // A recording not yet in the album.
    json::Value all = recordings();
    // The search stops at the first recording whose aid matches no member; row stays -1 if every
    // recording is in the album.
    int row = -1;
    for (std::size_t i = 0; i < all.size() && row < 0; ++i) {
        bool member = false;
        for (const json::Value& m : members.asList()) member |= aidOf(m) == aidOf(all.asList()[i]);
        if (!member) row = int(i);
    }
    ASSERT_GE(row, 0);
    shared.audioGetJSON = all;
    shared.plMode = ListMode::FillingServiceAlbum;
    shared.plSomeId = album;
    shared.tempAlbumArray = members;
    list->reloadData();
    // The row is scrolled into view so that cell(row) has a cell to inspect.
    list->tableView()->scrollToRowAtIndexPath({0, row}, ui::ScrollPosition::Middle, false);
    ASSERT_NE(cell(row), nullptr);
    EXPECT_EQ(cell(row)->buttonImageName(), "top_button16.png");

    list->addButtonPress(row);
    // tempAlbumArray growing by one is the sign that the move succeeded.
    ASSERT_TRUE(waitFor([&] { return shared.tempAlbumArray.size() == members.size() + 1; }));
    EXPECT_EQ(list->selectedRow(), row);
    EXPECT_EQ(player.downloads, 0);
    EXPECT_EQ(cell(row)->buttonImageName(), "top_button15.png");
    auto moved = service->requests("/method/audio.moveToAlbum");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].param("aids"), aidOf(all.asList()[std::size_t(row)]));
    EXPECT_EQ(moved[0].param("album_id"), album);
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
}

TEST_F(TracksListServiceTest, DeletingInTheDownloadedListKeepsTheRecordingAtTheService) {
    OfflineStore offline(shared, services);
    services.offline = &offline;
    // The list is made again so that it is built with the offline store now present in services.
    makeList();
    json::Value all = recordings();
    const json::Value& withFile = all.asList()[0];
    const json::Value& fileGone = all.asList()[1];
    // Only the first recording gets a file; the second is listed offline without one.
    ASSERT_TRUE(files::writeAtomically(documents / (aidOf(withFile) + ".mp3"), "ID3"));
    ASSERT_TRUE(offline.appendOfflineTrack(withFile));
    ASSERT_TRUE(offline.appendOfflineTrack(fileGone));
    shared.plMode = ListMode::Downloaded;
    shared.audioGetJSON = offline.readOfflineList();
    list->reloadData();

    // Both go from the downloaded list, the file with its entry; an entry
    // whose file is already gone can still be taken out.
    list->commitEditingStyle(ui::EditingStyle::Delete, {0, 0});
    EXPECT_FALSE(files::exists(documents / (aidOf(withFile) + ".mp3")));
    // After the first delete, the offline list is read again, so row 0 is now the entry whose file
    // was never written.
    shared.audioGetJSON = offline.readOfflineList();
    ASSERT_EQ(shared.audioGetJSON->size(), 1u);
    list->commitEditingStyle(ui::EditingStyle::Delete, {0, 0});
    const auto left = offline.readOfflineList();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size(), 0u);
    // Each delete asks the main screen for one reload, with no network request in flight.
    EXPECT_EQ(mainScreen.loads, 2);
    EXPECT_EQ(indicator.count(), 0);
    // The service still has both and was never asked to delete.
    EXPECT_TRUE(service->requests("/method/audio.delete").empty());
    EXPECT_EQ(recordings().size(), all.size());
}

}  // namespace
}  // namespace plastinka
