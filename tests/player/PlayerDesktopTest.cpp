// What the desktop sees of the player over MPRIS, on a private bus: the
// record being started, its artist taken from the title, and the status.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include "PlayerFixture.h"
#include "core/Services.h"
#include "platform/QtMainQueue.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/NowPlaying.h"
#include "platform/ui/ImageButton.h"
#include "player/SoundControlController.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/Tone.h"

namespace plastinka::testing {
namespace {

// Every Properties call below passes this interface name first, so Get and Set address the
// player's properties rather than those of the root MPRIS object.
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// One private bus carries everything here: NowPlaying is published on it, a second connection
// named "player-desktop" asks it questions from outside, and a Playback on a fake sink is wired to
// that NowPlaying.
class PlayerDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        nowPlaying = std::make_unique<NowPlaying>(main, bus.address());
        // The desktop calls below need the service on the bus; a fatal failure in SetUp skips the
        // test body.
        ASSERT_TRUE(nowPlaying->isPublished());
        // A connection of its own, so every query crosses the bus as another program's would;
        // TearDown disconnects it by this same name.
        desktop = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), QStringLiteral("player-desktop")));
        AudioSettings settings;
        // The fake sink needs no sound device, yet playback still runs and reports its state.
        settings.sink = AudioSink{AudioSink::Kind::Fake, {}};
        engine = std::make_unique<MediaEngine>(main, settings);
        shared.documentsDirectory = docs.path();
        Playback::Deps deps;
        deps.mainQueue = &main;
        deps.engine = engine.get();
        deps.random = &random;
        deps.nowPlaying = nowPlaying.get();
        playback = std::make_unique<Playback>(shared, deps, host);
    }
    // Playback holds raw pointers to the engine and NowPlaying, so it goes first; the connection
    // object is dropped before its name is disconnected.
    void TearDown() override {
        playback.reset();
        engine.reset();
        nowPlaying.reset();
        desktop.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("player-desktop"));
    }

    // Properties.Get on the player interface, given 10 s on the bus and 15 s of waiting. An error
    // reply has no arguments and yields an invalid QVariant, so toString() gives "" and toBool()
    // gives false.
    QVariant property(const QString& name) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromStdString(nowPlaying->busName()),
            QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message.setArguments({kPlayer, name});
        // The call is asynchronous and waitUntil turns the event loop while the answer is awaited.
        QDBusPendingCall pending = desktop->asyncCall(message, 10000);
        waitUntil([&] { return pending.isFinished(); }, 15.0);
        QDBusMessage reply = pending.reply();
        if (reply.arguments().isEmpty()) return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    // The whole reply is returned, so a caller can tell a ReplyMessage from an ErrorMessage; Set
    // takes its value wrapped as a variant.
    QDBusMessage set(const QString& name, const QVariant& value) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromStdString(nowPlaying->busName()),
            QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        message.setArguments({kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
        QDBusPendingCall pending = desktop->asyncCall(message, 10000);
        waitUntil([&] { return pending.isFinished(); }, 15.0);
        return pending.reply();
    }
    // Metadata comes as a string-to-variant dictionary inside a variant, and it is read out
    // through QDBusArgument. If Get failed, the map stays empty.
    QVariantMap metadata() {
        QVariantMap map;
        property(QStringLiteral("Metadata")).value<QDBusArgument>() >> map;
        return map;
    }
    // Sets the row the host reports as selected, then waits until the start has finished and a
    // player exists. Its ASSERT ends only this helper, and the test goes on.
    void start(int row) {
        host.row = row;
        playback->busyPlay();
        ASSERT_TRUE(waitUntil(
            [&] {
                return !playback->isStartPending() && !playback->isLoading() && playback->player();
            },
            15.0));
    }

    PrivateBus bus;
    QtMainQueue main;
    std::unique_ptr<NowPlaying> nowPlaying;
    std::unique_ptr<QDBusConnection> desktop;
    std::unique_ptr<MediaEngine> engine;
    TempFolder docs;
    Shared shared;
    // A fixed seed keeps any random choice the same from run to run.
    RandomSource random{9};
    RecordingHost host;
    std::unique_ptr<Playback> playback;
};

// The artist comes from the title, cut at the first " - ". So "Группа - Песня - вторая часть"
// gives artist "Группа" and title "Песня - вторая часть", while the record's own "artist" field,
// which track() sets to "Artist", is not used.
TEST_F(PlayerDesktopTest, TheDesktopSeesTheStartedRecordAndWhetherItPlays) {
    for (int aid : {51, 52}) {
        // Each track has a local file named after its aid in the documents folder, so playback has
        // a file to read instead of the port-9 URLs.
        writeFile(docs.path() + "/" + std::to_string(aid) + ".mp3", toneMp3(440, 3.0));
    }
    shared.audioGetJSON =
        trackList({track(51, "http://127.0.0.1:9/51.mp3", "Группа - Песня - вторая часть"),
                   track(52, "http://127.0.0.1:9/52.mp3", "Без исполнителя")});
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), "Stopped");

    start(0);
    QVariantMap data = metadata();
    EXPECT_EQ(data.value("xesam:title").toString(), QString::fromUtf8("Песня - вторая часть"));
    EXPECT_EQ(data.value("xesam:artist").toStringList(), QStringList{QString::fromUtf8("Группа")});
    // mpris:length is in microseconds; dividing by 1e6 gives the 3 s tone's length, within 0.2 s.
    EXPECT_NEAR(data.value("mpris:length").toLongLong() / 1e6, 3.0, 0.2);
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), "Playing");

    // Pressing play while playing pauses the track, and the desktop's status follows.
    playback->playButtonPress();
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), "Paused");

    // Starting another row from pause returns to Playing, with that row's metadata.
    start(1);
    data = metadata();
    EXPECT_EQ(data.value("xesam:title").toString(), QString::fromUtf8("Без исполнителя"));
    // A title with no " - " gives no artist key at all, rather than an empty list.
    EXPECT_FALSE(data.contains("xesam:artist"));
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), "Playing");
}

// The panel made as the program makes it: the desktop's Shuffle is its mode
// button, its Volume the pipeline's, and what it may ask for follows the list
// and the track.
TEST_F(PlayerDesktopTest, ThePanelsShuffleVolumeAndAbilitiesAreTheDesktops) {
    playback.reset();  // the panel has its own
    for (int aid : {61, 62}) {
        writeFile(docs.path() + "/" + std::to_string(aid) + ".mp3", toneMp3(440, 3.0));
    }
    Services services;
    services.mainQueue = &main;
    services.mediaEngine = engine.get();
    services.random = &random;
    services.nowPlaying = nowPlaying.get();
    SoundControlController panel(shared, services);
    RowOnly list;
    shared.currentList = &list;
    // A reference into list.row, so assigning row later selects the row the panel reads from
    // shared.currentList.
    std::optional<int>& row = list.row;
    std::vector<double> kept;
    // Every volume the playback reports is kept; the end expects {0.3, 1.0}.
    panel.playback().setVolumeObserver([&](double volume) { kept.push_back(volume); });
    // A property that is missing or that fails to come back reads as false here.
    auto can = [&](const char* name) { return property(QString::fromLatin1(name)).toBool(); };

    // No list, no track: nothing to go to, play, pause or seek in.
    for (const char* name : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"}) {
        EXPECT_FALSE(can(name)) << name;
    }
    // Unlike the records track() builds, this one carries album fields, which the metadata check
    // further down reads.
    json::Value inAlbum =
        json::Value::dictionary({{"aid", json::Value::integer(61)},
                                 {"owner_id", json::Value::integer(1)},
                                 {"title", json::Value::string("Северное Сияние - Белые ночи")},
                                 {"url", json::Value::string("http://127.0.0.1:9/61.mp3")},
                                 {"album", json::Value::integer(7)},
                                 {"album_title", json::Value::string("Любимое")}});
    shared.audioGetJSON =
        trackList({inAlbum, track(62, "http://127.0.0.1:9/62.mp3", "Без альбома")});
    // After the panel rereads the list, next, previous and play are possible. Pause and seek are
    // not, since nothing is playing yet.
    panel.currentListChanged();
    EXPECT_TRUE(can("CanGoNext") && can("CanGoPrevious") && can("CanPlay"));
    EXPECT_FALSE(can("CanPause") || can("CanSeek"));

    // The desktop's shuffle is the mode button's, both ways.
    EXPECT_EQ(set("Shuffle", true).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitUntil([&] { return shared.shuffleMode; }));
    // The mode button's image shows its mode: top_button11 for shuffle, top_button5 without.
    EXPECT_EQ(panel.modeButton()->accessibleDescription(), "top_button11.png");
    panel.modeButtonPress();
    EXPECT_FALSE(shared.shuffleMode);
    EXPECT_EQ(panel.modeButton()->accessibleDescription(), "top_button5.png");
    // And the other way: the button's press is what the desktop now reads.
    EXPECT_FALSE(property("Shuffle").toBool());

    // A volume set before the track plays is the track's from its start.
    EXPECT_EQ(set("Volume", 0.3).type(), QDBusMessage::ReplyMessage);
    // The 0.3 is compared exactly because it passes through unchanged. The engine holds it before
    // any track exists.
    ASSERT_TRUE(waitUntil([&] { return panel.playback().volume() == 0.3; }));
    EXPECT_EQ(engine->volume(), 0.3);
    row = 0;
    panel.busyPlay();
    Playback& playing = panel.playback();
    ASSERT_TRUE(waitUntil(
        [&] { return !playing.isStartPending() && !playing.isLoading() && playing.player(); },
        15.0));
    // The new track's player starts at the volume that was set earlier, not at a default.
    EXPECT_NEAR(playing.player()->volume(), 0.3, 1e-6) << "the playbin's own volume";
    // Once a track plays, pause and seek are offered too.
    EXPECT_TRUE(can("CanPause") && can("CanSeek"));
    QVariantMap data = metadata();
    EXPECT_EQ(data.value("xesam:album").toString(), QString::fromUtf8("Любимое"));
    EXPECT_EQ(data.value("xesam:artist").toStringList(),
              QStringList{QString::fromUtf8("Северное Сияние")});

    // While it plays, at once; out of range, clamped.
    set("Volume", 2.5);
    ASSERT_TRUE(waitUntil([&] { return playing.volume() == 1.0; }));
    EXPECT_NEAR(playing.player()->volume(), 1.0, 1e-6);
    EXPECT_EQ(property("Volume").toDouble(), 1.0);
    set("Volume", 1.0);  // no change: nothing to keep
    // The pause gives any late observer call time to arrive before kept is checked.
    spin(0.2);
    // Worked through: 0.3 from the first Set, then 1.0 from the clamped 2.5; the repeated 1.0 adds
    // nothing.
    EXPECT_EQ(kept, (std::vector<double>{0.3, 1.0}));

    // A record of no album shows none.
    row = 1;
    // This waits on the title itself, since the new row's title is what changes.
    panel.busyPlay();
    ASSERT_TRUE(waitUntil(
        [&] {
            return metadata().value("xesam:title").toString() == QString::fromUtf8("Без альбома");
        },
        15.0));
    // A record without an album has no xesam:album key at all.
    EXPECT_FALSE(metadata().contains("xesam:album"));
}

}  // namespace
}  // namespace plastinka::testing
