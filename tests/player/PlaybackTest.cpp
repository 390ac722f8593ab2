// The playback logic on the manual clock: the delayed start and its
// collapse, moving through the list, shuffle, the source choice and what is
// skipped. Tracks really load and play through GStreamer (a fake sink), so
// the source a start chose is the one its player holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "PlayerFixture.h"
#include "core/Services.h"
#include "library/OfflineStore.h"
#include "platform/ManualMainQueue.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioPlayerItem.h"
#include "support/TestHttpServer.h"
#include "support/Tone.h"

namespace plastinka::testing {
namespace {

// Switches the network as the program sees it, through the override file.
class NetworkSwitch {
  public:
    // Sets PLASTINKA_NETWORK_FILE to a file in the given folder, and the file starts out saying
    // online.
    explicit NetworkSwitch(const std::string& folder) : path_(folder + "/network") {
        ::setenv("PLASTINKA_NETWORK_FILE", path_.c_str(), 1);
        set(true);
    }
    // Unset so the override does not reach later tests.
    ~NetworkSwitch() { ::unsetenv("PLASTINKA_NETWORK_FILE"); }
    // Each call rewrites the whole file, so the latest state wins.
    void set(bool online) { writeFile(path_, online ? "online\n" : "offline\n"); }

  private:
    std::string path_;
};

class PlaybackTest : public ::testing::Test {
  protected:
    // Downloaded files are looked up in the temporary folder. The timeouts bound how long a
    // failing load can hold up a test.
    void SetUp() override {
        shared.documentsDirectory = docs.path();
        AudioSettings settings;
        settings.sink = AudioSink{AudioSink::Kind::Fake, {}};
        settings.loadTimeoutSeconds = 10;
        settings.networkTimeoutSeconds = 5;
        engine = std::make_unique<MediaEngine>(main, settings);
        make();
    }
    // Playback is released before the engine it was given, then runPending runs whatever teardown
    // left queued.
    void TearDown() override {
        playback.reset();
        engine.reset();
        main.runPending();
    }

    // The old Playback is released first, so two never exist at once. A scripted random source can
    // be passed in; otherwise the fixture's seeded one is used.
    void make(RandomSource* source = nullptr) {
        playback.reset();
        Playback::Deps deps;
        deps.mainQueue = &main;
        deps.engine = engine.get();
        deps.random = source ? source : &random;
        deps.networkIndicator = &indicator;
        playback = std::make_unique<Playback>(shared, deps, host);
    }

    void writeTone(std::int64_t aid, double frequency, double seconds = 1.0) {
        // The file is named after the aid and placed in the documents folder, where Playback looks
        // for a downloaded track.
        writeFile(docs.path() + "/" + std::to_string(aid) + ".mp3", toneMp3(frequency, seconds));
    }
    // Four downloaded tracks, aids 11 to 14.
    void fourDownloadedTracks(double seconds = 1.0) {
        std::vector<json::Value> records;
        for (int i = 0; i < 4; ++i) {
            writeTone(11 + i, 300 + 100 * i, seconds);
            // Each track also has its file, which Playback prefers to this url.
            records.push_back(track(11 + i, "http://127.0.0.1:9/none.mp3"));
        }
        // Rows 0 to 3 hold aids 11 to 14, so row r is aid 11 + r.
        shared.audioGetJSON = trackList(std::move(records));
    }
    // Runs the pending start and waits for its load to end either way.
    void startNow() {
        // Advancing by the full delay fires the pending start. Loading then runs through the media
        // engine, so runUntil waits in real time.
        main.advance(Playback::kStartDelaySeconds);
        ASSERT_TRUE(main.runUntil([&] { return !playback->isLoading(); }, 15.0));
    }
    std::string playingSource() const {
        auto* player = playback->player();
        // Empty when nothing is playing, so a test that expects no source compares with "".
        return player && player->currentItem() ? player->currentItem()->asset()->url() : "";
    }

    TempFolder docs;
    Shared shared;
    ManualMainQueue main;
    std::unique_ptr<MediaEngine> engine;
    RandomSource random{7};
    ui::NetworkActivityIndicator indicator;
    RecordingHost host;
    std::unique_ptr<Playback> playback;
};

TEST_F(PlaybackTest, RepeatedChoicesWithinTheDelayStartOnlyTheLast) {
    fourDownloadedTracks();
    host.row = 1;
    playback->busyPlay();
    main.advance(0.5);
    host.row = 2;
    playback->busyPlay();
    main.advance(0.5);  // 1.0 s after the first choice, 0.5 s after the second
    EXPECT_FALSE(playback->isLoading());
    EXPECT_FALSE(playback->player());
    // currentAid follows the latest choice at once (row 2 is aid 13), even before its start fires.
    EXPECT_EQ(shared.currentAid, "13");
    EXPECT_TRUE(playback->isStartPending());

    // Now 0.9 s after the second choice, so that start fires between 0.5 and 0.9 s after the last
    // choice, and the first choice never started.
    main.advance(0.4);
    EXPECT_TRUE(playback->isLoading());
    // The network indicator counts while loading and drops back to 0 once the player exists.
    EXPECT_EQ(indicator.count(), 1);
    ASSERT_TRUE(main.runUntil([&] { return playback->player() != nullptr; }, 15.0));
    EXPECT_NE(playingSource().find("/13.mp3"), std::string::npos) << playingSource();
    EXPECT_EQ(shared.player, playback->player());
    EXPECT_EQ(indicator.count(), 0);
    EXPECT_EQ(host.reloads, 1) << "the list is reloaded once the track plays";
    EXPECT_FALSE(shared.firstStart);
    EXPECT_FALSE(host.playImage) << "playing shows the pause image";
    EXPECT_NEAR(host.duration, 1.0, 0.1);
}

// Forward from the last row wraps to 0 and backward from 0 wraps to 3. A row past the end (7), or
// no row, goes to 0 forward and 3 backward.
TEST_F(PlaybackTest, NextAndPreviousWrapAtBothEnds) {
    fourDownloadedTracks();
    struct Case {
        std::optional<int> current;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {0, true, 1}, {3, true, 0},  {1, false, 0},           {0, false, 3},
        {7, true, 0}, {7, false, 3}, {std::nullopt, true, 0}, {std::nullopt, false, 3},
    };
    for (const auto& c : cases) {
        host.row = c.current;
        host.selections.clear();
        c.forward ? playback->forwardButtonPress() : playback->backwardButtonPress();
        ASSERT_EQ(host.selections.size(), 1u);
        // Each press makes exactly one selection, paired with true, and schedules a start.
        EXPECT_EQ(host.selections[0], std::make_pair(c.expected, true))
            << (c.forward ? "next from " : "previous from ") << c.current.value_or(-1);
        EXPECT_EQ(shared.currentAid, std::to_string(11 + c.expected));
        EXPECT_TRUE(playback->isStartPending());
    }
}

TEST_F(PlaybackTest, AnEmptyListIgnoresNextPreviousAndPlay) {
    // Both a missing list and an empty one.
    for (auto list : {std::optional<json::Value>(), std::optional(trackList({}))}) {
        shared.audioGetJSON = list;
        host.row = 0;
        playback->forwardButtonPress();
        playback->backwardButtonPress();
        playback->playButtonPress();
        playback->busyPlay();
        // selections is never cleared between passes, so empty here means neither list selected
        // anything.
        EXPECT_TRUE(host.selections.empty());
        EXPECT_FALSE(playback->isStartPending());
    }
}

TEST_F(PlaybackTest, TheEndOfATrackAdvancesInOrderOrAfterTheRandomRow) {
    struct Case {
        bool shuffle;
        std::uint32_t random;
        std::optional<int> randomRow;
        int next;
    };
    // From row 0 of four: in order the next is 1; with shuffle, 5 % 4 = 1
    // gives row 2, and 7 % 4 = 3 wraps to row 0.
    const Case cases[] = {{false, 0, std::nullopt, 1}, {true, 5, 1, 2}, {true, 7, 3, 0}};
    for (const auto& c : cases) {
        // The scripted source returns the given number, making the shuffle pick predictable.
        // Playback is rebuilt so it uses this source.
        ScriptedRandomSource scripted({c.random});
        make(&scripted);
        // Tracks 0.4 s long make the end arrive quickly in real time.
        fourDownloadedTracks(0.4);
        shared.shuffleMode = c.shuffle;
        host.row = 0;
        host.selections.clear();
        playback->busyPlay();
        startNow();
        ASSERT_TRUE(playback->player());
        // The next start becomes pending once the track has played out.
        ASSERT_TRUE(main.runUntil([&] { return playback->isStartPending(); }, 15.0))
            << "no advance at the end of the track";
        std::vector<std::pair<int, bool>> expected;
        // With shuffle, a random row is selected first and then the row after it; in order, only
        // the next row is selected.
        if (c.randomRow) expected.emplace_back(*c.randomRow, true);
        expected.emplace_back(c.next, true);
        EXPECT_EQ(host.selections, expected) << "shuffle " << c.shuffle << " random " << c.random;
        // After the end, the button shows the play image again.
        EXPECT_TRUE(host.playImage);
        EXPECT_EQ(shared.currentAid, std::to_string(11 + c.next));
        // Rebuilt on the fixture's random source so the scripted one is not used after this
        // iteration.
        make();
    }
}

TEST_F(PlaybackTest, AChoiceOnItsWayIsNotOverruledByTheEndOfTheOldTrack) {
    fourDownloadedTracks(0.4);
    host.row = 0;
    playback->busyPlay();
    startNow();
    ASSERT_TRUE(playback->player());
    // Cleared so the wait below sees only the play image that row 0's end sets.
    host.playImage = false;
    // The user picks row 2 just before row 0 runs out.
    host.row = 2;
    host.selections.clear();
    playback->busyPlay();
    // Row 0 ends while the choice of row 2 is still pending.
    ASSERT_TRUE(main.runUntil([&] { return host.playImage; }, 15.0)) << "row 0 never ended";
    EXPECT_TRUE(host.selections.empty()) << "the end of row 0 moved the selection";
    EXPECT_EQ(shared.currentAid, "13");
    startNow();
    EXPECT_NE(playingSource().find("/13.mp3"), std::string::npos) << playingSource();
}

TEST_F(PlaybackTest, ShuffleButtonFlipsTheModeAndItsImage) {
    playback->modeButtonPress();
    EXPECT_TRUE(shared.shuffleMode);
    EXPECT_EQ(host.shuffle, true);
    playback->modeButtonPress();
    EXPECT_FALSE(shared.shuffleMode);
    EXPECT_EQ(host.shuffle, false);
}

TEST_F(PlaybackTest, PlayWithoutAPlayerStartsRowZeroButNeverOverAChoiceOnItsWay) {
    fourDownloadedTracks();
    playback->playButtonPress();
    // With no row and no player, play selects row 0 and schedules its start.
    EXPECT_EQ(host.selections, (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_TRUE(playback->isStartPending());

    // The user chose row 2 and pressed play before it started: row 2 stays.
    host.row = 2;
    playback->busyPlay();
    // Play while a start is pending keeps the chosen row rather than selecting row 0.
    playback->playButtonPress();
    EXPECT_EQ(host.row, 2);
    startNow();
    ASSERT_TRUE(playback->player());
    EXPECT_NE(playingSource().find("/13.mp3"), std::string::npos);

    playback->playButtonPress();
    // With a player, play toggles between rate 0 (paused, with the play image) and rate 1.
    EXPECT_EQ(playback->player()->rate(), 0.0f);
    EXPECT_TRUE(host.playImage);
    playback->playButtonPress();
    EXPECT_EQ(playback->player()->rate(), 1.0f);
}

TEST_F(PlaybackTest, ARestoredPlaceWaitsForItsListAndPlayGoesOnFromItsPosition) {
    fourDownloadedTracks(8.0);
    const json::Value full = *shared.audioGetJSON;
    int saves = 0;
    playback->setPlaceObserver([&saves] { ++saves; });
    shared.plMode = ListMode::Downloaded;
    const PlaybackPlace kept{.listMode = ListMode::Downloaded,
                             .aid = "13",
                             .position = 5,
                             .duration = 8,
                             .shuffle = true};
    playback->restorePlace(kept);
    // The kept shuffle setting applies at once, although the track waits for a list.
    EXPECT_TRUE(shared.shuffleMode);
    EXPECT_EQ(host.shuffle, true);
    // Until it plays, the place is the kept one, whatever the list holds.
    EXPECT_EQ(playback->place(), kept);

    // A list without the track: nothing is selected, nothing is current.
    shared.audioGetJSON = trackList({track(11, "u"), track(12, "u")});
    // The kept aid 13 is missing from this list, so the restore stays pending.
    playback->listLoaded();
    EXPECT_FALSE(playback->hasRestoredTrack());
    EXPECT_FALSE(host.row);
    EXPECT_FALSE(shared.currentAid);

    // The list that holds it: its row, the kept position, paused.
    shared.audioGetJSON = full;
    // Aid 13 is the third record, row 2. The kept position and duration are shown, nothing is
    // loaded, and no save has happened yet.
    playback->listLoaded();
    EXPECT_TRUE(playback->hasRestoredTrack());
    EXPECT_EQ(host.selections, (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_EQ(shared.currentAid, "13");
    EXPECT_EQ(host.elapsed, 5.0);
    EXPECT_EQ(host.duration, 8.0);
    EXPECT_TRUE(host.playImage);
    EXPECT_FALSE(playback->player());
    EXPECT_EQ(saves, 0);

    // Play starts it at the kept position; the start is a change of place.
    playback->playButtonPress();
    startNow();
    ASSERT_TRUE(playback->player());
    EXPECT_NE(playingSource().find("/13.mp3"), std::string::npos);
    // The player starts at the kept 5 s, give or take a little.
    EXPECT_GE(playback->currentTimeInSeconds(), 4.9);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(playback->hasRestoredTrack());
    PlaybackPlace now = playback->place();
    EXPECT_EQ(now.aid, "13");
    EXPECT_EQ(now.listMode, ListMode::Downloaded);
    EXPECT_EQ(now.position, 5);

    // A pause is a change of place, and so is shuffle; playing on is not.
    playback->playButtonPress();
    EXPECT_EQ(saves, 2);
    playback->playButtonPress();
    // A second of playing adds no save, so time passing alone is not a change of place.
    main.advance(1.0);
    EXPECT_EQ(saves, 2);
    playback->modeButtonPress();
    EXPECT_EQ(saves, 3);
    // The kept shuffle was true, and the mode press turned it off in the place.
    EXPECT_FALSE(playback->place().shuffle);

    // Once a track was chosen, a list loading again changes nothing.
    host.selections.clear();
    playback->listLoaded();
    EXPECT_TRUE(host.selections.empty());
}

TEST_F(PlaybackTest, RecordsWithMissingOrWronglyTypedKeysAreSkippedWithALogLine) {
    LogCapture log;
    writeTone(15, 500);
    shared.audioGetJSON = trackList({
        json::Value::dictionary({{"aid", json::Value::string("12")},
                                 {"url", json::Value::string("http://127.0.0.1:9/a.mp3")}}),
        json::Value::dictionary({{"title", json::Value::string("no aid")}}),
        json::Value::string("not a record"),
        json::Value::dictionary({{"aid", json::Value::integer(16)}}),  // no url, no file
        json::Value::dictionary({{"aid", json::Value::integer(15)}}),  // no url, but downloaded
    });
    // Rows 0 to 2 fail before any start: a string aid "12", no aid at all, and a value that is not
    // a record all lack a numeric aid.
    for (int row : {0, 1, 2}) {
        host.row = row;
        playback->busyPlay();
        EXPECT_FALSE(playback->isStartPending()) << row;
        EXPECT_TRUE(log.contains("record at row " + std::to_string(row) + " has no numeric"))
            << row;
    }
    host.row = 3;
    playback->busyPlay();
    startNow();
    // Aid 16 has neither a file nor a url, so no player is made and the indicator is not left
    // counting.
    EXPECT_FALSE(playback->player());
    EXPECT_EQ(indicator.count(), 0);
    EXPECT_TRUE(log.contains("track 16 has no downloaded file and no \"url\""));

    host.row = 4;
    playback->busyPlay();
    startNow();
    // Aid 15's file was written above, so it plays without any url.
    ASSERT_TRUE(playback->player()) << "a downloaded file needs no url";
    EXPECT_NE(playingSource().find("/15.mp3"), std::string::npos);
}

TEST_F(PlaybackTest, TheFileComesFirstAndAStreamOnlyWhenItsHostIsReachable) {
    NetworkSwitch network(docs.path());
    TestHttpServer server;
    server.serve("/21.mp3", toneMp3(660, 1.0));
    server.serve("/22.mp3", toneMp3(770, 1.0));
    writeTone(21, 440);
    shared.audioGetJSON =
        trackList({track(21, server.url("/21.mp3")), track(22, server.url("/22.mp3")),
                   track(23, "not an address")});
    struct Case {
        int row;
        bool online;
        std::string source;  // "" for none
    };
    // The file url Playback hands the player for a downloaded track.
    const std::string file21 = "file://" + docs.path() + "/21.mp3";
    // Aid 21 has a file, so it plays from it online or offline. Aid 22 streams only when online.
    // Aid 23's url is not an address, so nothing plays even online.
    const Case cases[] = {
        {0, true, file21}, {0, false, file21}, {1, true, server.url("/22.mp3")},
        {1, false, ""},    {2, true, ""},
    };
    for (const auto& c : cases) {
        network.set(c.online);
        host.row = c.row;
        playback->busyPlay();
        // getURLforUrl reports the chosen source right after the choice, before the start runs.
        EXPECT_EQ(playback->getURLforUrl().value_or(""), c.source)
            << "row " << c.row << (c.online ? " online" : " offline");
        startNow();
        EXPECT_EQ(playingSource(), c.source) << "row " << c.row;
        EXPECT_EQ(indicator.count(), 0);
    }
}

TEST_F(PlaybackTest, AStreamThatIsNotAudioOrMissingStartsNothing) {
    LogCapture log;
    TestHttpServer server;
    server.serve("/page.html", "<html><body>" + std::string(4000, 'x') + "</body></html>",
                 "text/html");
    shared.audioGetJSON =
        trackList({track(31, server.url("/page.html")), track(32, server.url("/missing.mp3"))});
    // One row is an HTML page and the other a path the server does not serve. Neither yields a
    // player, and the indicator is released.
    for (int row : {0, 1}) {
        host.row = row;
        playback->busyPlay();
        startNow();
        EXPECT_FALSE(playback->player()) << row;
        EXPECT_FALSE(shared.player) << row;
        EXPECT_EQ(indicator.count(), 0) << row;
    }
    EXPECT_TRUE(log.contains("player: cannot play " + server.url("/page.html")));
    EXPECT_TRUE(log.contains("player: cannot play " + server.url("/missing.mp3")));
}

TEST_F(PlaybackTest, ANewStartLetsGoOfThePlayingTrackAndOfALoadOnItsWay) {
    fourDownloadedTracks();
    host.row = 0;
    playback->busyPlay();
    startNow();
    ASSERT_TRUE(playback->player());

    host.row = 1;
    playback->busyPlay();
    // The start fires and begins loading row 1, and the old player is dropped at this point.
    main.advance(Playback::kStartDelaySeconds);
    EXPECT_FALSE(playback->player()) << "the old track stops when the next one loads";
    EXPECT_FALSE(shared.player);
    // Another start before that load ended: only the last one plays.
    host.row = 2;
    playback->busyPlay();
    startNow();
    ASSERT_TRUE(main.runUntil([&] { return playback->player() != nullptr; }, 15.0));
    // Half a second more of real time, so a load from the abandoned start would show up as the
    // wrong source.
    main.runUntil([] { return false; }, 0.5);  // a stale load would land meanwhile
    EXPECT_NE(playingSource().find("/13.mp3"), std::string::npos) << playingSource();
    EXPECT_EQ(indicator.count(), 0);
}

TEST_F(PlaybackTest, TheDownloadButtonSkipsDownloadedAndRunningDownloads) {
    fourDownloadedTracks();
    // Aid 12's file is removed, so row 0 is downloaded and row 1 is not.
    std::filesystem::remove(docs.path() + "/12.mp3");
    shared.audioGetJSON =
        trackList({track(11, "http://127.0.0.1:9/11.mp3"), track(12, "http://127.0.0.1:9/12.mp3")});

    host.row = 0;  // downloaded: nothing at all
    host.downloadEnabled.reset();
    playback->downloadButtonPress();
    EXPECT_FALSE(host.downloadEnabled.has_value());

    host.row = 1;  // its download runs: only the button goes grey
    // Marks row 1's download as running, keyed by its url as shared.downloads expects.
    shared.downloads["http://127.0.0.1:9/12.mp3"] = shared.audioGetJSON->asList()[1];
    playback->downloadButtonPress();
    // The button is only disabled; no request starts, so the indicator stays at 0.
    EXPECT_EQ(host.downloadEnabled, false);
    EXPECT_EQ(indicator.count(), 0);

    // Choosing it enables the button only when neither holds.
    playback->busyPlay();
    // Still disabled while the download runs, enabled once it is cleared, and disabled again for
    // row 0, which has its file.
    EXPECT_EQ(host.downloadEnabled, false);
    shared.downloads.clear();
    playback->busyPlay();
    EXPECT_EQ(host.downloadEnabled, true);
    host.row = 0;
    playback->busyPlay();
    EXPECT_EQ(host.downloadEnabled, false);
    EXPECT_TRUE(playback->existLocal(0));
    EXPECT_FALSE(playback->existLocal(1));
    // The list has only two tracks, so row 2 has no file to find.
    EXPECT_FALSE(playback->existLocal(2));
}

TEST_F(PlaybackTest, TheDownloadButtonDownloadsTheCurrentTrackWhichThenPlaysFromItsFile) {
    TestHttpServer server;
    server.serve("/61.mp3", toneMp3(880, 1.0));
    Services services;
    services.mainQueue = &main;
    OfflineStore offline(shared, services);
    Playback::Deps deps;
    deps.mainQueue = &main;
    deps.engine = engine.get();
    deps.random = &random;
    deps.networkIndicator = &indicator;
    deps.offline = &offline;
    // Rebuilt with an OfflineStore on the manual queue, so the download really runs.
    playback = std::make_unique<Playback>(shared, deps, host);

    shared.audioGetJSON = trackList({track(61, server.url("/61.mp3"))});
    host.row = 0;
    EXPECT_FALSE(playback->existLocal(0));
    playback->downloadButtonPress();
    EXPECT_EQ(host.downloadEnabled, false);
    EXPECT_EQ(shared.downloads.count(server.url("/61.mp3")), 1u);
    playback->downloadButtonPress();  // already running: still one download
    EXPECT_EQ(shared.downloads.size(), 1u);
    // The entry leaves shared.downloads when the download finishes, and runUntil waits for that in
    // real time.
    ASSERT_TRUE(main.runUntil([&] { return shared.downloads.empty(); }, 15.0));
    EXPECT_TRUE(playback->existLocal(0));

    playback->busyPlay();
    EXPECT_EQ(host.downloadEnabled, false) << "a downloaded track cannot be downloaded again";
    startNow();
    // Now that the file exists, it is played instead of the server url.
    EXPECT_EQ(playingSource(), "file://" + docs.path() + "/61.mp3");
}

}  // namespace
}  // namespace plastinka::testing
