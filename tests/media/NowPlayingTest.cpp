// The MPRIS2 face of the player on a private D-Bus bus, seen through a
// second connection as a desktop would see it.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <memory>

#include "platform/Log.h"
#include "platform/QtMainQueue.h"
#include "platform/media/AudioSession.h"
#include "platform/media/NowPlaying.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"

namespace plastinka::testing {

// Collects PropertiesChanged signals.
class SignalRecorder : public QObject {
    Q_OBJECT
  public:
    // Each entry is one changed map from a PropertiesChanged signal on the Player interface.
    QList<QVariantMap> changes;
    // Positions from Seeked signals, in microseconds.
    QList<qlonglong> seeks;
  public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        // Changes on other interfaces are dropped, so the counts in the tests cover only the
        // Player interface.
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player")) changes.append(changed);
    }
    void seeked(qlonglong position) { seeks.append(position); }
};

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

// NowPlaying and a separate "desktop" connection both use one private bus, which is made once for
// the whole suite.
class NowPlayingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ensureApplication();
        bus_ = new PrivateBus();
    }
    static void TearDownTestSuite() {
        // Closes the shared "desktop" connection before the bus it points to is deleted.
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
        delete bus_;
    }
    void SetUp() override {
        main_ = std::make_unique<QtMainQueue>();
        // A new NowPlaying for each test, on this test's main queue, published on the private bus.
        nowPlaying_ = std::make_unique<NowPlaying>(*main_, bus_->address());
        ASSERT_TRUE(nowPlaying_->isPublished());
        // The first instance on the bus takes the plain name. A second one gets a suffixed name,
        // as ASecondInstanceTakesItsOwnName checks.
        ASSERT_EQ(nowPlaying_->busName(), "org.mpris.MediaPlayer2.plastinka");
        // Qt returns the existing connection when the name "desktop" is already taken, so the
        // tests share one connection until TearDownTestSuite.
        desktop_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(bus_->address()), QStringLiteral("desktop")));
        ASSERT_TRUE(desktop_->isConnected());
        // Each remote command must arrive on the main thread with type 2. Only its subtype is
        // recorded.
        nowPlaying_->setRemoteControlHandler([this](const RemoteControlEvent& event) {
            EXPECT_TRUE(onMainThread());
            EXPECT_EQ(event.type, 2);
            subtypes_.push_back(event.subtype);
        });
    }
    void TearDown() override { nowPlaying_.reset(); }

    // Calls a method as the desktop does, without blocking the main thread.
    QDBusMessage call(const QString& interface, const QString& member,
                      const QList<QVariant>& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromStdString(nowPlaying_->busName()), kPath, interface, member);
        message.setArguments(arguments);
        // The service answers on this same thread, so the reply can only come while waitUntil
        // keeps the event loop turning. The call gives up after 10 s, inside the 15 s wait.
        QDBusPendingCall pending = desktop_->asyncCall(message, 10000);
        waitUntil([&] { return pending.isFinished(); }, 15.0);
        return pending.reply();
    }
    QVariant property(const QString& interface, const QString& name) {
        QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"), {interface, name});
        // Get answers with a single variant wrapped in a QDBusVariant. On an error reply there are
        // no arguments, and an empty QVariant is returned.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty()) return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QVariantMap metadata() {
        QVariant value = property(kPlayer, QStringLiteral("Metadata"));
        QVariantMap map;
        // Metadata arrives as a marshalled a{sv}, so it is read out through QDBusArgument into a
        // plain map.
        value.value<QDBusArgument>() >> map;
        return map;
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite, after the desktop connection is
    // closed.
    static PrivateBus* bus_;
    std::unique_ptr<QtMainQueue> main_;
    std::unique_ptr<NowPlaying> nowPlaying_;
    std::unique_ptr<QDBusConnection> desktop_;
    // Subtypes of the remote commands, in the order the handler received them.
    std::vector<int> subtypes_;
};

PrivateBus* NowPlayingTest::bus_ = nullptr;

TEST_F(NowPlayingTest, PlayerCommandsArriveAsRemoteControlSubtypes) {
    // Each call waits for its own reply, so the commands arrive in this order.
    for (const char* member : {"Play", "Pause", "Stop", "PlayPause", "Next", "Previous"}) {
        QDBusMessage reply = call(kPlayer, QString::fromLatin1(member));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << member;
    }
    ASSERT_TRUE(waitUntil([&] { return subtypes_.size() == 6; }));
    // Each member gives one subtype, Play through Previous as 100 through 105.
    EXPECT_EQ(subtypes_, (std::vector<int>{100, 101, 102, 103, 104, 105}));

    // What the player says it cannot do has no effect.
    nowPlaying_->setCanGoNext(false);
    nowPlaying_->setCanGoPrevious(false);
    // With both abilities off, Next and Previous add nothing and only Play arrives. The count goes
    // from 6 to 7, and the last entry is Play's 100.
    call(kPlayer, QStringLiteral("Next"));
    call(kPlayer, QStringLiteral("Previous"));
    call(kPlayer, QStringLiteral("Play"));
    ASSERT_TRUE(waitUntil([&] { return subtypes_.size() == 7; }));
    // Waits a little more so that a late Next or Previous would show up as an eighth entry.
    spin(0.2);
    EXPECT_EQ(subtypes_.back(), 100);
    EXPECT_EQ(subtypes_.size(), 7u);

    // A member the Player interface does not have, and OpenUri with an argument, both come back as
    // error messages.
    QDBusMessage unknown = call(kPlayer, QStringLiteral("Shuffle"));
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
    QDBusMessage open = call(kPlayer, QStringLiteral("OpenUri"), {QStringLiteral("file:///x")});
    EXPECT_EQ(open.type(), QDBusMessage::ErrorMessage);
}

TEST_F(NowPlayingTest, RootPropertiesNameTheProgram) {
    QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {kRoot});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    QVariantMap all;
    // GetAll returns one a{sv} for the root interface, read out the same way as Metadata.
    reply.arguments().first().value<QDBusArgument>() >> all;
    EXPECT_EQ(all.value("Identity").toString(), "Plastinka");
    EXPECT_EQ(all.value("DesktopEntry").toString(), "plastinka");
    EXPECT_TRUE(all.value("CanRaise").toBool());
    EXPECT_TRUE(all.value("CanQuit").toBool());
    EXPECT_FALSE(all.value("HasTrackList").toBool());

    bool raised = false, quit = false;
    nowPlaying_->setRaiseHandler([&] { raised = true; });
    nowPlaying_->setQuitHandler([&] { quit = true; });
    // Raise and Quit only call the handlers; the test's own process keeps running.
    call(kRoot, QStringLiteral("Raise"));
    call(kRoot, QStringLiteral("Quit"));
    EXPECT_TRUE(waitUntil([&] { return raised && quit; }));

    QDBusMessage introspection =
        call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
    QString xml = introspection.arguments().first().toString();
    // The introspection data lists the Player interface and its methods, so a desktop can find
    // PlayPause.
    EXPECT_TRUE(xml.contains("org.mpris.MediaPlayer2.Player"));
    EXPECT_TRUE(xml.contains("PlayPause"));
}

TEST_F(NowPlayingTest, MetadataAndStatusReadBackAndEveryChangeIsAnnounced) {
    SignalRecorder recorder;
    // Subscribes on the desktop side with an empty service, so signals from any sender on the path
    // are matched.
    ASSERT_TRUE(desktop_->connect(QString(), kPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), &recorder,
                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    ASSERT_TRUE(desktop_->connect(QString(), kPath, kPlayer, QStringLiteral("Seeked"), &recorder,
                                  SLOT(seeked(qlonglong))));

    auto metadataBefore = metadata();
    // With nothing set, the track id is the NoTrack path.
    EXPECT_EQ(metadataBefore.value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Stopped");

    // The info carries title, artist, id, length in seconds and no album.
    nowPlaying_->setNowPlayingInfo(
        NowPlayingInfo{"Песня - вторая часть", "Группа", "4567_89", 125.5, std::nullopt});
    nowPlaying_->setPlaybackStatus(PlaybackStatus::Playing);
    // Info and status make two separate announcements, with Metadata first.
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 2; }));
    EXPECT_TRUE(recorder.changes[0].contains("Metadata"));
    EXPECT_EQ(recorder.changes[1].value("PlaybackStatus").toString(), "Playing");

    auto data = metadata();
    EXPECT_EQ(data.value("xesam:title").toString(), QString::fromUtf8("Песня - вторая часть"));
    EXPECT_EQ(data.value("xesam:artist").toStringList(), QStringList{QString::fromUtf8("Группа")});
    // 125.5 s is sent as 125500000 microseconds.
    EXPECT_EQ(data.value("mpris:length").toLongLong(), 125500000LL);
    // The id "4567_89" becomes "t4567_5F89": a "t" is put in front and the underscore is escaped.
    EXPECT_EQ(data.value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/plastinka/track/t4567_5F89");
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Playing");

    // Replaced whole: no artist now, and no length.
    nowPlaying_->setNowPlayingInfo(
        NowPlayingInfo{"Без исполнителя", std::nullopt, "9", std::nullopt, std::nullopt});
    // The new info replaces the whole set, so the earlier artist and length are gone.
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 3; }));
    data = metadata();
    EXPECT_FALSE(data.contains("xesam:artist"));
    EXPECT_FALSE(data.contains("mpris:length"));
    EXPECT_EQ(data.value("xesam:title").toString(), QString::fromUtf8("Без исполнителя"));

    // Setting the same again announces nothing; the position is read, not announced.
    nowPlaying_->setPlaybackStatus(PlaybackStatus::Playing);
    // Between an unchanged Playing and a change to Paused, only Paused brings a fourth signal, and
    // its map holds just PlaybackStatus.
    nowPlaying_->setPosition(12.5);
    nowPlaying_->setPlaybackStatus(PlaybackStatus::Paused);
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 4; }));
    spin(0.2);
    EXPECT_EQ(recorder.changes.size(), 4u);
    EXPECT_EQ(recorder.changes[3].keys(), QStringList{"PlaybackStatus"});
    // The 12.5 s set above is read back as 12500000 microseconds.
    EXPECT_EQ(property(kPlayer, "Position").toLongLong(), 12500000LL);

    nowPlaying_->setCanPause(false);
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 5; }));
    EXPECT_EQ(recorder.changes[4].value("CanPause").toBool(), false);

    // A seek is announced by its own Seeked signal, not by a property change: 3.0 s becomes
    // 3000000.
    nowPlaying_->notifySeeked(3.0);
    ASSERT_TRUE(waitUntil([&] { return recorder.seeks.size() == 1; }));
    EXPECT_EQ(recorder.seeks[0], 3000000LL);
}

TEST_F(NowPlayingTest, ShuffleLoopStatusAndVolumeAreWrittenAsADesktopWritesThem) {
    SignalRecorder recorder;
    ASSERT_TRUE(desktop_->connect(QString(), kPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), &recorder,
                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    // Writes a property as a desktop does, through Properties.Set with the value wrapped in a
    // QDBusVariant.
    auto set = [&](const QString& name, const QVariant& value) {
        return call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
    };
    // Waits for at least count changes, then checks that exactly count arrived and returns the
    // latest one.
    auto lastChange = [&](std::size_t count) {
        EXPECT_TRUE(waitUntil([&] { return std::size_t(recorder.changes.size()) >= count; }));
        spin(0.1);
        EXPECT_EQ(std::size_t(recorder.changes.size()), count);
        return recorder.changes.isEmpty() ? QVariantMap() : recorder.changes.back();
    };
    EXPECT_EQ(property(kPlayer, "LoopStatus").toString(), "Playlist");
    EXPECT_EQ(property(kPlayer, "Shuffle").toBool(), false);
    EXPECT_EQ(property(kPlayer, "Volume").toDouble(), 1.0);

    // The player follows what is asked, and says so itself.
    std::vector<bool> shuffles;
    std::vector<double> volumes;
    // While true, each handler applies what it is asked; set to false later to test a write the
    // player ignores.
    bool follow = true;
    nowPlaying_->setShuffleHandler([&](bool on) {
        EXPECT_TRUE(onMainThread());
        shuffles.push_back(on);
        if (follow) nowPlaying_->setShuffle(on);
    });
    nowPlaying_->setVolumeHandler([&](double volume) {
        volumes.push_back(volume);
        if (follow) nowPlaying_->setVolume(volume);
    });
    EXPECT_EQ(set("Shuffle", true).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(lastChange(1), (QVariantMap{{"Shuffle", true}}));
    EXPECT_EQ(property(kPlayer, "Shuffle").toBool(), true);
    EXPECT_EQ(set("Volume", 0.25).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(lastChange(2), (QVariantMap{{"Volume", 0.25}}));
    EXPECT_EQ(property(kPlayer, "Volume").toDouble(), 0.25);

    // Out of range is clamped: the player gets 0 or 1, and a writer that
    // showed 1.7 hears that it is 1.
    set("Volume", -0.5);
    // -0.5 reaches the handler as 0.0, and the announcement says 0.0.
    EXPECT_EQ(lastChange(3), (QVariantMap{{"Volume", 0.0}}));
    set("Volume", 1.0);
    // 1.0 is in range and is a real change from 0.0, so this is change 4.
    lastChange(4);
    set("Volume", 1.7);
    // 1.7 reaches the handler as 1.0. The volume is already 1.0, yet the writer is still told 1.0,
    // which makes change 5.
    EXPECT_EQ(lastChange(5), (QVariantMap{{"Volume", 1.0}}));
    // One entry per Volume write, clamped: 0.25, -0.5 to 0.0, 1.0, and 1.7 to 1.0.
    EXPECT_EQ(volumes, (std::vector<double>{0.25, 0.0, 1.0, 1.0}));

    // Any loop status is accepted and the list still wraps; the writer is
    // told so. "Playlist" itself changes nothing.
    EXPECT_EQ(set("LoopStatus", QStringLiteral("Track")).type(), QDBusMessage::ReplyMessage);
    // "Track" is accepted, but the status stays Playlist, and the writer is told Playlist as
    // change 6.
    EXPECT_EQ(lastChange(6), (QVariantMap{{"LoopStatus", QStringLiteral("Playlist")}}));
    EXPECT_EQ(property(kPlayer, "LoopStatus").toString(), "Playlist");
    set("LoopStatus", QStringLiteral("Playlist"));
    // Writing Playlist when it is already Playlist leaves the count at 6.
    lastChange(6);

    // A write the player does not follow is answered with what holds.
    follow = false;
    set("Shuffle", false);
    // The handler still gets false, but the player stays on true, so change 7 tells the writer
    // Shuffle is true.
    EXPECT_EQ(lastChange(7), (QVariantMap{{"Shuffle", true}}));
    EXPECT_EQ(shuffles, (std::vector<bool>{true, false}));
    // The player changing by itself (its own button) is announced too.
    nowPlaying_->setShuffle(false);
    // A change the player makes itself is announced as change 8.
    EXPECT_EQ(lastChange(8), (QVariantMap{{"Shuffle", false}}));

    // Wrong types, unknown values, read-only and unknown properties.
    struct Refused {
        const char* name;
        QVariant value;
        const char* error;
    };
    // Bad types and unknown values give InvalidArgs. Rate and Metadata give PropertyReadOnly, and
    // an unknown name gives UnknownProperty.
    for (const Refused& refused :
         {Refused{"Shuffle", QStringLiteral("yes"), "org.freedesktop.DBus.Error.InvalidArgs"},
          Refused{"Volume", true, "org.freedesktop.DBus.Error.InvalidArgs"},
          Refused{"Volume", QStringLiteral("0.5"), "org.freedesktop.DBus.Error.InvalidArgs"},
          Refused{"LoopStatus", QStringLiteral("Sideways"),
                  "org.freedesktop.DBus.Error.InvalidArgs"},
          Refused{"Rate", 2.0, "org.freedesktop.DBus.Error.PropertyReadOnly"},
          Refused{"Metadata", 1, "org.freedesktop.DBus.Error.PropertyReadOnly"},
          Refused{"Loudness", 1.0, "org.freedesktop.DBus.Error.UnknownProperty"}}) {
        QDBusMessage reply = set(QString::fromLatin1(refused.name), refused.value);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << refused.name;
        EXPECT_EQ(reply.errorName().toStdString(), refused.error) << refused.name;
    }
    // No refused write brings an announcement or reaches the volume handler, so the counts stay at
    // 8 and 4.
    lastChange(8);
    EXPECT_EQ(volumes.size(), 4u);

    QDBusMessage introspection =
        call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QString xml = introspection.arguments().value(0).toString();
    for (const char* writable : {"Shuffle", "LoopStatus", "Volume"}) {
        // The type is picked by the first letter of the name: b for Shuffle, s for LoopStatus, d
        // for Volume.
        EXPECT_TRUE(xml.contains(
            QStringLiteral("name=\"%1\" type=\"%2\" access=\"readwrite\"")
                .arg(QString::fromLatin1(writable), writable[0] == 'S'   ? QStringLiteral("b")
                                                    : writable[0] == 'L' ? QStringLiteral("s")
                                                                         : QStringLiteral("d"))))
            << writable;
    }
}

TEST_F(NowPlayingTest, AlbumLengthAndAbilitiesAreAnnouncedWhenTheyChange) {
    SignalRecorder recorder;
    ASSERT_TRUE(desktop_->connect(QString(), kPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), &recorder,
                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    // Setting a seek handler by itself turns CanSeek on, and that is the first change.
    nowPlaying_->setSeekHandler([](double) {});
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 1; }));
    EXPECT_EQ(recorder.changes[0], (QVariantMap{{"CanSeek", true}}));

    // A stream's length is not known at its start.
    NowPlayingInfo info{"Белые ночи", "Северное Сияние", "1", std::nullopt, "Любимое"};
    nowPlaying_->setNowPlayingInfo(info);
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 2; }));
    QVariantMap data = metadata();
    EXPECT_EQ(data.value("xesam:album").toString(), QString::fromUtf8("Любимое"));
    EXPECT_FALSE(data.contains("mpris:length"));

    // Only the length changes, from none to 8500000 microseconds. The change map holds just
    // Metadata, and the rest of the info stays.
    nowPlaying_->setDuration(8.5);
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 3; }));
    EXPECT_EQ(recorder.changes[2].keys(), QStringList{"Metadata"});
    data = metadata();
    EXPECT_EQ(data.value("mpris:length").toLongLong(), 8500000LL);
    EXPECT_EQ(data.value("xesam:album").toString(), QString::fromUtf8("Любимое"));
    EXPECT_EQ(data.value("xesam:title").toString(), QString::fromUtf8("Белые ночи"));
    nowPlaying_->setDuration(8.5);  // no change, no announcement

    // An album of no title is no album.
    info.album = "";
    nowPlaying_->setNowPlayingInfo(info);
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 4; }));
    EXPECT_FALSE(metadata().contains("xesam:album"));

    // Every ability's change, and only a change, is announced.
    nowPlaying_->setCanGoNext(false);
    // Seven calls make six changes, because the second setCanPause(false) repeats a value. That
    // gives 4 + 6 = 10.
    nowPlaying_->setCanGoPrevious(false);
    nowPlaying_->setCanPlay(false);
    nowPlaying_->setCanPause(false);
    nowPlaying_->setCanSeek(false);
    nowPlaying_->setCanPause(false);
    nowPlaying_->setCanSeek(true);
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 10; }));
    // Gives a possible extra signal time to arrive before the exact count is checked.
    spin(0.2);
    ASSERT_EQ(recorder.changes.size(), 10);
    EXPECT_EQ(recorder.changes[4], (QVariantMap{{"CanGoNext", false}}));
    EXPECT_EQ(recorder.changes[5], (QVariantMap{{"CanGoPrevious", false}}));
    EXPECT_EQ(recorder.changes[6], (QVariantMap{{"CanPlay", false}}));
    EXPECT_EQ(recorder.changes[7], (QVariantMap{{"CanPause", false}}));
    EXPECT_EQ(recorder.changes[8], (QVariantMap{{"CanSeek", false}}));
    EXPECT_EQ(recorder.changes[9], (QVariantMap{{"CanSeek", true}}));
    // Without a handler the desktop cannot seek, whatever the player says.
    nowPlaying_->setSeekHandler({});
    ASSERT_TRUE(waitUntil([&] { return recorder.changes.size() == 11; }));
    EXPECT_EQ(recorder.changes[10], (QVariantMap{{"CanSeek", false}}));
}

TEST_F(NowPlayingTest, SeekingFromTheDesktopNeedsAHandlerAndTheCurrentTrack) {
    // No seek handler is set yet, so CanSeek reads false.
    EXPECT_FALSE(property(kPlayer, "CanSeek").toBool());
    std::vector<double> targets;
    nowPlaying_->setSeekHandler([&](double seconds) { targets.push_back(seconds); });
    EXPECT_TRUE(property(kPlayer, "CanSeek").toBool());
    // The current track has id "77", so its path is /org/plastinka/track/t77, and it is 100 s
    // long.
    nowPlaying_->setNowPlayingInfo(NowPlayingInfo{"T", std::nullopt, "77", 100.0, std::nullopt});
    nowPlaying_->setPosition(10.0);

    QDBusObjectPath current("/org/plastinka/track/t77");
    QDBusObjectPath other("/org/plastinka/track/t78");
    // Seek is relative to the position: 10 s plus 5000000 µs gives a target of 15.0.
    call(kPlayer, "Seek", {QVariant::fromValue(qlonglong(5000000))});
    // A path other than the current track's is ignored.
    call(kPlayer, "SetPosition",
         {QVariant::fromValue(other), QVariant::fromValue(qlonglong(1000000))});
    // 200 s lies past the 100 s length and is ignored.
    call(kPlayer, "SetPosition",
         {QVariant::fromValue(current), QVariant::fromValue(qlonglong(200000000))});
    // 42000000 µs at the current track gives 42.0. Of the four calls, only this one and Seek reach
    // the handler.
    call(kPlayer, "SetPosition",
         {QVariant::fromValue(current), QVariant::fromValue(qlonglong(42000000))});
    ASSERT_TRUE(waitUntil([&] { return targets.size() == 2; }));
    spin(0.2);
    EXPECT_EQ(targets, (std::vector<double>{15.0, 42.0}));
}

TEST_F(NowPlayingTest, AnotherPlayerPlayingInterruptsTheSession) {
    AudioSession session(*main_);
    std::vector<std::uint32_t> states;
    session.initialize([&](std::uint32_t state) { states.push_back(state); });
    // Forwards the other-players signal to the session: another player playing begins an
    // interruption, and none playing ends it.
    nowPlaying_->setOtherPlayersHandler([&](bool anotherPlays) {
        session.deliverInterruption(anotherPlays ? AudioSession::BeginInterruption
                                                 : AudioSession::EndInterruption);
    });
    QString address = QString::fromStdString(bus_->address());
    {
        // A second connection with its own MPRIS name acts as another player on the same bus.
        QDBusConnection other = QDBusConnection::connectToBus(address, "other-player");
        ASSERT_TRUE(other.registerService("org.mpris.MediaPlayer2.other"));
        auto announce = [&](const char* status) {
            QDBusMessage signal = QDBusMessage::createSignal(
                kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
            // Sends the same PropertiesChanged form that NowPlaying itself sends, carrying only
            // PlaybackStatus.
            signal << kPlayer << QVariantMap{{"PlaybackStatus", QString(status)}} << QStringList{};
            other.send(signal);
        };
        // Our own announcements are no interruption.
        nowPlaying_->setPlaybackStatus(PlaybackStatus::Playing);
        // Our own Playing status causes nothing. The other player's Playing is the first
        // interruption, state 1.
        announce("Playing");
        ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
        // A repeated Playing adds nothing, and Paused ends the interruption as state 0.
        announce("Playing");
        announce("Paused");
        ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
        // Playing again starts a second interruption.
        announce("Playing");
        ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    }
    // The other player leaves the bus while playing: the interruption ends.
    QDBusConnection::disconnectFromBus("other-player");
    ASSERT_TRUE(waitUntil([&] { return states.size() == 4; }));
    spin(0.2);
    // Begin is 1 and end is 0, so two interruptions alternate as 1, 0, 1, 0.
    EXPECT_EQ(states, (std::vector<std::uint32_t>{1, 0, 1, 0}));
}

TEST_F(NowPlayingTest, ASecondInstanceTakesItsOwnName) {
    // The first instance already holds the plain name, so this one must take another.
    NowPlaying second(*main_, bus_->address());
    EXPECT_TRUE(second.isPublished());
    EXPECT_NE(second.busName(), nowPlaying_->busName());
    // The second name starts with the plain name followed by ".instance".
    EXPECT_EQ(second.busName().rfind("org.mpris.MediaPlayer2.plastinka.instance", 0), 0u);
}

TEST(NowPlayingWithoutBusTest, LogsOnceAndKeepsWorking) {
    ensureApplication();
    QtMainQueue main;
    std::vector<std::string> lines;
    // Collects every log line, so the test can count them.
    log::setSink([&](log::Level, const std::string& line) { lines.push_back(line); });
    {
        // The socket path does not exist, so the connection fails. Every call below must then do
        // nothing and not throw.
        NowPlaying nowPlaying(main, "unix:path=/nonexistent/plastinka-no-bus");
        nowPlaying.setNowPlayingInfo(NowPlayingInfo{"T", "A", "1", 3.0, std::nullopt});
        nowPlaying.setPlaybackStatus(PlaybackStatus::Playing);
        nowPlaying.notifySeeked(1.0);
        nowPlaying.setRemoteControlHandler([](const RemoteControlEvent&) {});
        EXPECT_FALSE(nowPlaying.isPublished());
        EXPECT_EQ(nowPlaying.busName(), "");
    }
    // Cleared before lines is destroyed, so the sink does not keep a reference to a dead vector.
    log::setSink({});
    // Only the failed connection is logged, once, not each later call.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no D-Bus session bus"), std::string::npos);
}

TEST(TrackObjectPathTest, KeepsDistinctIdsDistinctAndValid) {
    EXPECT_EQ(NowPlaying::trackObjectPath("123"), "/org/plastinka/track/t123");
    // An empty id gets the fixed element "none" instead of a bare "t".
    EXPECT_EQ(NowPlaying::trackObjectPath(""), "/org/plastinka/track/none");
    // Escaping the underscore keeps ids that differ only in '_' and '-' from mapping to the same
    // path.
    EXPECT_NE(NowPlaying::trackObjectPath("a_b"), NowPlaying::trackObjectPath("a-b"));
    std::string odd = NowPlaying::trackObjectPath("../x y/Ж");
    // Every character after the prefix is a letter, a digit or an underscore, which is all a D-Bus
    // object path element may contain.
    for (char c : odd.substr(std::string("/org/plastinka/track/").size())) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << odd;
    }
}

}  // namespace
}  // namespace plastinka::testing

#include "NowPlayingTest.moc"
