// What the desktop sees of the player over MPRIS, on a private bus: the
// record being started, its artist taken from the title, and the status.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include "PlayerFixture.h"
#include "platform/QtMainQueue.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/NowPlaying.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/Tone.h"

namespace plastinka::testing {
namespace {

const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

class PlayerDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        nowPlaying = std::make_unique<NowPlaying>(main, bus.address());
        ASSERT_TRUE(nowPlaying->isPublished());
        desktop = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), QStringLiteral("player-desktop")));
        AudioSettings settings;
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
    void TearDown() override {
        playback.reset();
        engine.reset();
        nowPlaying.reset();
        desktop.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("player-desktop"));
    }

    QVariant property(const QString& name) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromStdString(nowPlaying->busName()),
            QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message.setArguments({kPlayer, name});
        QDBusPendingCall pending = desktop->asyncCall(message, 10000);
        waitUntil([&] { return pending.isFinished(); }, 15.0);
        QDBusMessage reply = pending.reply();
        if (reply.arguments().isEmpty()) return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QVariantMap metadata() {
        QVariantMap map;
        property(QStringLiteral("Metadata")).value<QDBusArgument>() >> map;
        return map;
    }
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
    RandomSource random{9};
    RecordingHost host;
    std::unique_ptr<Playback> playback;
};

TEST_F(PlayerDesktopTest, TheDesktopSeesTheStartedRecordAndWhetherItPlays) {
    for (int aid : {51, 52}) {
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
    EXPECT_NEAR(data.value("mpris:length").toLongLong() / 1e6, 3.0, 0.2);
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), "Playing");

    playback->playButtonPress();
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), "Paused");

    start(1);
    data = metadata();
    EXPECT_EQ(data.value("xesam:title").toString(), QString::fromUtf8("Без исполнителя"));
    EXPECT_FALSE(data.contains("xesam:artist"));
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), "Playing");
}

}  // namespace
}  // namespace plastinka::testing
