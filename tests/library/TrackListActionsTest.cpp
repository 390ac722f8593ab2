// What a row's actions do in each list mode, without widgets, against the
// real local service on the manual clock: the service's state and the local
// stores (playlist file, offline.json, MP3 files) after each action.
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingParts.h"
#include "ServiceFixture.h"
#include "core/CurrentList.h"
#include "core/PlayerControl.h"
#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "library/LocalPlaylistStore.h"
#include "library/OfflineStore.h"
#include "library/TrackListActions.h"
#include "library/TrackRecord.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace plastinka {
namespace {

using testing::RecordingList;
using testing::RecordingPlayer;

// Parses test JSON. Text that doesn't parse records a non-fatal failure and gives a null Value.
json::Value parsed(std::string_view text) {
    auto value = json::deserialize(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

std::vector<std::string> aidsOf(const json::Value& list) {
    std::vector<std::string> aids;
    // A non-list, such as the null from a failed parse, gives no aids. A record without an aid
    // shows as "?".
    if (!list.isList()) return aids;
    for (const json::Value& record : list.asList()) {
        aids.push_back(TrackRecord(record).aidText().value_or("?"));
    }
    return aids;
}

bool contains(const std::vector<std::string>& aids, const std::string& aid) {
    return std::find(aids.begin(), aids.end(), aid) != aids.end();
}

class TrackListActionsTest : public testing::ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The temporary home becomes the documents directory, so playlist files, offline.json and
        // MP3 files stay inside it.
        shared.documentsDirectory = home.path().toStdString();
        shared.access_token = token;
        shared.user_id = "1";
        shared.currentList = &list;
        shared.viewController = &mainScreen;
        offline = std::make_unique<OfflineStore>(shared, services);
        playlists = std::make_unique<LocalPlaylistStore>(shared);
        services.offline = offline.get();
        services.playlists = playlists.get();
        // The stores are put into services before makeActions hands services to the actions.
        actions = makeActions(services);
        // Log lines may arrive from other threads, hence the mutex; logged reads under the same
        // lock.
        log::setSink([this](log::Level, const std::string& line) {
            std::lock_guard lock(linesMutex);
            lines.push_back(line);
        });
    }
    void TearDown() override {
        ServiceFixture::TearDown();
        // The sink is emptied while the lines it captures through this still exist.
        log::setSink({});
        actions.reset();
    }

    std::unique_ptr<TrackListActions> makeActions(const Services& with) {
        auto made = std::make_unique<TrackListActions>(shared, with);
        // The reload hooks only record their calls: reopened collects album ids and searches
        // counts repeated searches.
        made->setReloads({.reopenAlbum = [this](const std::string& id) { reopened.push_back(id); },
                          .repeatSearch = [this] { ++searches; }});
        return made;
    }

    // The user's recordings (or an album's) as the service has them now.
    json::Value recordings(const std::string& album = "") {
        // The album filter is added only when an id is given. Without one, the reply covers the
        // whole account.
        auto reply = service->get("/method/audio.get?uid=1&access_token=" + token +
                                  (album.empty() ? "" : "&album_id=" + album));
        const json::Value answer = parsed(reply.body);
        const json::Value* response = answer.find("response");
        EXPECT_NE(response, nullptr) << reply.body;
        return response ? *response : json::Value();
    }
    // An album of the user with at least three members.
    std::string albumWithMembers() {
        auto reply = service->get("/method/audio.getAlbums?uid=1&access_token=" + token);
        const json::Value answer = parsed(reply.body);
        const json::Value* albums = answer.find("response");
        if (albums && albums->isList() && albums->size() > 0) {
            // The list opens with the number of albums.
            for (const json::Value& album : albums->asList().subspan(1)) {
                const std::string id = album.find("album_id")->numberText();
                // Three members cover the tests' moves: the last member to the top, and row 2 to
                // row 0.
                if (recordings(id).size() >= 3) return id;
            }
        }
        ADD_FAILURE() << "no album with three members: " << reply.body;
        return "";
    }
    // The aids the local playlist's file holds.
    std::vector<std::string> playlistFile(const std::string& id) {
        // The playlist must have a content path. A file that can't be read gives no aids.
        auto bytes = files::readAll(*playlists->contentPath(id));
        return bytes ? aidsOf(parsed(*bytes)) : std::vector<std::string>{};
    }
    std::vector<std::string> offlineEntries() {
        auto list = offline->readOfflineList();
        return list ? aidsOf(*list) : std::vector<std::string>{};
    }
    files::Path mp3(const std::string& aid) const {
        return shared.documentsDirectory / (aid + ".mp3");
    }
    // A downloaded recording: its MP3 file and its offline entry.
    void download(const json::Value& record) {
        const std::string aid = *TrackRecord(record).aidText();
        ASSERT_TRUE(files::writeAtomically(mp3(aid), "ID3"));
        ASSERT_TRUE(offline->appendOfflineTrack(record));
    }
    // Sets shared as the list screen would: mode, shown records, and the album or playlist id.
    void show(ListMode mode, const json::Value& records, std::optional<std::string> id = {}) {
        shared.plMode = mode;
        shared.audioGetJSON = records;
        shared.plSomeId = std::move(id);
    }
    void waitForRequests() {
        // After the indicator goes off, settles 0.2 s more so that work started by the answers can
        // finish.
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
        settle(0.2);
    }
    bool logged(const std::string& text) {
        std::lock_guard lock(linesMutex);
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    QTemporaryDir home;
    Shared shared;
    RecordingList list;
    RecordingPlayer player;
    testing::CountingMainScreen mainScreen;
    std::unique_ptr<OfflineStore> offline;
    std::unique_ptr<LocalPlaylistStore> playlists;
    std::unique_ptr<TrackListActions> actions;
    std::vector<std::string> reopened;
    int searches = 0;
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

TEST_F(TrackListActionsTest, AlbumEditsChangeTheAlbumAtTheServiceThenShowItAfresh) {
    const std::string album = albumWithMembers();
    ASSERT_FALSE(album.empty());

    // Moving the last member to the top.
    json::Value members = recordings(album);
    std::vector<std::string> order = aidsOf(members);
    show(ListMode::ServiceAlbum, members, album);
    // Moving the last row to 0 is a rotation right by one: 1,2,3 becomes 3,1,2.
    actions->moveRow(int(order.size()) - 1, 0);
    waitForRequests();
    std::vector<std::string> expected = order;
    std::rotate(expected.begin(), expected.end() - 1, expected.end());
    EXPECT_EQ(aidsOf(recordings(album)), expected);
    EXPECT_EQ(reopened, std::vector<std::string>{album});

    // Taking the (new) first member out: the album loses it, the account keeps it.
    members = recordings(album);
    const std::string taken = aidsOf(members)[0];
    show(ListMode::ServiceAlbum, members, album);
    reopened.clear();
    // In ServiceAlbum mode the recording leaves only the album.
    actions->deleteRow(0, true);
    waitForRequests();
    EXPECT_FALSE(contains(aidsOf(recordings(album)), taken));
    EXPECT_TRUE(contains(aidsOf(recordings()), taken));
    EXPECT_EQ(reopened, std::vector<std::string>{album});

    // Filling the album: the row button puts it back, and the members fetched
    // afresh carry its check mark.
    const json::Value all = recordings();
    const std::vector<std::string> allAids = aidsOf(all);
    // The taken recording's index in the full list, which is its row in the filling list.
    const int row = int(std::find(allAids.begin(), allAids.end(), taken) - allAids.begin());
    show(ListMode::FillingServiceAlbum, all, album);
    shared.tempAlbumArray = recordings(album);
    list.reloads = 0;
    actions->addButtonPress(row, &player);
    // The row is selected at once, before the request answers.
    EXPECT_EQ(list.selected, row);
    waitForRequests();
    EXPECT_TRUE(contains(aidsOf(recordings(album)), taken));
    EXPECT_TRUE(contains(aidsOf(shared.tempAlbumArray), taken));
    EXPECT_EQ(list.reloads, 1);
    // Adding to an album is never counted as a download press.
    EXPECT_EQ(player.downloads, 0);
}

TEST_F(TrackListActionsTest, LocalEditsChangeOnlyTheFilesOnThisComputer) {
    const json::Value all = recordings();
    ASSERT_GE(all.size(), 3u);
    const std::vector<std::string> aids = aidsOf(all);
    auto playlist = playlists->addLocalPlaylist("Дорога");
    ASSERT_TRUE(playlist);
    // Resets the service before the local edits, so the empty request list at the end covers only
    // them.
    service->reset();

    // Filling the playlist from the downloaded list: each press appends.
    show(ListMode::FillingLocalPlaylist, all, *playlist);
    // Each press appends the row's record to the playlist file and reloads the list once: three
    // presses, three reloads.
    for (int row : {0, 1, 2}) actions->addButtonPress(row, &player);
    EXPECT_EQ(playlistFile(*playlist), (std::vector<std::string>{aids[0], aids[1], aids[2]}));
    EXPECT_EQ(list.reloads, 3);

    // The playlist open: a move and a delete rewrite its file.
    playlists->loadPlaylistContent(*playlist);
    // Shows the content that loadPlaylistContent put into tempAlbumArray as the open playlist.
    show(ListMode::LocalPlaylist, shared.tempAlbumArray, *playlist);
    // [a0,a1,a2] becomes [a2,a0,a1]; deleting row 1 next removes a0.
    actions->moveRow(2, 0);
    EXPECT_EQ(playlistFile(*playlist), (std::vector<std::string>{aids[2], aids[0], aids[1]}));
    actions->deleteRow(1, true);
    EXPECT_EQ(playlistFile(*playlist), (std::vector<std::string>{aids[2], aids[1]}));

    // The downloaded list: the file and the entry go, an entry whose file is
    // already gone too; the service keeps both recordings.
    download(all.asList()[0]);
    // Appended without an MP3, so the second delete covers an entry whose file is already gone.
    ASSERT_TRUE(offline->appendOfflineTrack(all.asList()[1]));
    show(ListMode::Downloaded, *offline->readOfflineList());
    actions->deleteRow(0, true);
    EXPECT_FALSE(files::exists(mp3(aids[0])));
    EXPECT_EQ(offlineEntries(), std::vector<std::string>{aids[1]});
    show(ListMode::Downloaded, *offline->readOfflineList());
    actions->deleteRow(0, true);
    EXPECT_TRUE(offlineEntries().empty());
    // Each delete in Downloaded has the main screen load once, so two in all.
    EXPECT_EQ(mainScreen.loads, 2);

    settle(0.2);
    EXPECT_TRUE(service->requests().empty());
    EXPECT_EQ(aidsOf(recordings()), aids);
    EXPECT_EQ(player.downloads, 0);
}

TEST_F(TrackListActionsTest, DeletingAnOwnRecordingDeletesItAtTheServiceOnlyFromTheMainList) {
    const json::Value all = recordings();
    const json::Value first = all.asList()[0];
    const json::Value second = all.asList()[1];
    const std::string firstAid = *TrackRecord(first).aidText();
    const std::string secondAid = *TrackRecord(second).aidText();
    download(first);
    download(second);

    // Another screen's list (the search results' own records): the download
    // goes, the recording stays at the service.
    show(ListMode::OwnRecordings, all);
    // Row 1 is the second recording. False marks a list other than the main one.
    actions->deleteRow(1, false);
    waitForRequests();
    EXPECT_FALSE(files::exists(mp3(secondAid)));
    EXPECT_EQ(offlineEntries(), std::vector<std::string>{firstAid});
    EXPECT_TRUE(contains(aidsOf(recordings()), secondAid));
    EXPECT_EQ(mainScreen.loads, 1);

    // The main list: the download and the recording go, and the list is
    // loaded again for each.
    actions->deleteRow(0, true);
    waitForRequests();
    EXPECT_FALSE(files::exists(mp3(firstAid)));
    EXPECT_TRUE(offlineEntries().empty());
    EXPECT_FALSE(contains(aidsOf(recordings()), firstAid));
    // 1 + 2: the main-list delete added two loads.
    EXPECT_EQ(mainScreen.loads, 3);
    auto sent = service->requests("/method/audio.delete");
    // Only the main-list delete reached the service, and it carried firstAid.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("aid"), firstAid);
}

TEST_F(TrackListActionsTest, ARefusalOrNoServiceIsLoggedAndLosesNothing) {
    const std::string album = albumWithMembers();
    ASSERT_FALSE(album.empty());
    const json::Value all = recordings();
    const json::Value members = recordings(album);
    const std::vector<std::string> order = aidsOf(members);
    // The account's last recording is not in the album, so the add case has something to add.
    const std::string outsider = aidsOf(all).back();
    ASSERT_FALSE(contains(order, outsider));

    // No service at all: a port nothing listens on.
    std::string error;
    // Port 1 on the local host, where the test expects nothing to listen.
    auto closed = ServiceConfig::forService("http://127.0.0.1:1", &error);
    ASSERT_TRUE(closed) << error;
    // Shares the fixture's queue, so the manual clock drives it too.
    ServiceApi deadApi(queue, *closed);
    Services dead = services;
    dead.api = &deadApi;
    auto unreachable = makeActions(dead);

    struct Case {
        const char* what;
        ListMode mode;
        std::function<void(TrackListActions&)> act;
    };
    const Case cases[] = {
        {"move in an album", ListMode::ServiceAlbum, [](TrackListActions& a) { a.moveRow(2, 0); }},
        {"take out of an album", ListMode::ServiceAlbum,
         [](TrackListActions& a) { a.deleteRow(0, true); }},
        {"add to an album", ListMode::FillingServiceAlbum,
         [&](TrackListActions& a) { a.addButtonPress(int(all.size()) - 1, &player); }},
        {"delete an own recording", ListMode::OwnRecordings,
         [](TrackListActions& a) { a.deleteRow(0, true); }},
    };
    // Each case runs twice: with a bad token against the live service, and with the good token
    // against the dead port.
    for (const bool refused : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (refused ? ", refused" : ", unreachable"));
            service->reset();
            {
                std::lock_guard lock(linesMutex);
                lines.clear();
            }
            // A token the service does not know: it refuses and changes nothing.
            shared.access_token = refused ? "not-a-token" : token;
            TrackListActions& acting = refused ? *actions : *unreachable;
            // Album cases show the members and the others the whole account. The album id is set
            // for every case.
            show(c.mode, c.mode == ListMode::ServiceAlbum ? members : all, album);
            shared.tempAlbumArray = members;
            reopened.clear();
            mainScreen.loads = 0;
            list.reloads = 0;
            c.act(acting);
            // Waits for the line that marks the failure: a refusal logs "error: ", an unreachable
            // service "Error Code: ".
            ASSERT_TRUE(waitFor([&] { return logged(refused ? "error: " : "Error Code: "); }));
            waitForRequests();
            // The good token comes back before the service is read for the checks below.
            shared.access_token = token;

            // Nothing was reopened, loaded or reloaded. The local member list, the service's album
            // and the account are all unchanged.
            EXPECT_TRUE(reopened.empty());
            EXPECT_EQ(mainScreen.loads, 0);
            EXPECT_EQ(list.reloads, 0);
            EXPECT_EQ(aidsOf(shared.tempAlbumArray), order);
            EXPECT_EQ(aidsOf(recordings(album)), order);
            EXPECT_EQ(aidsOf(recordings()), aidsOf(all));
        }
    }
}

}  // namespace
}  // namespace plastinka
