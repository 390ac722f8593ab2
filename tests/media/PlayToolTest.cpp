// plastinka-play as a user runs it: real process, real files, and with
// --mpris commands from a desktop on a private bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "MediaFixture.h"
#include "support/PrivateBus.h"

namespace plastinka::testing {
namespace {

// Drives one tool process per test; output_ keeps all standard output read so far, so lines() can
// always rebuild the complete list of lines.
class PlayToolTest : public MediaFixture {
  protected:
    // Starts the tool; its output is read with lines().
    void start(const QStringList& arguments, const QString& busAddress = {}) {
        auto environment = QProcessEnvironment::systemEnvironment();
        // Only a given address overrides the session bus, so otherwise the tool inherits whatever
        // bus this environment already names.
        if (!busAddress.isEmpty()) environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        process_.setProcessEnvironment(environment);
        // Separate channels keep standard error out of lines(), so usage or diagnostic text never
        // shows up as an event line.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(PLASTINKA_PLAY_TOOL), arguments);
        ASSERT_TRUE(process_.waitForStarted(10000));
    }
    QStringList& lines() {
        // Appends what arrived since the last call and re-splits the whole accumulated text, so a
        // line cut across two reads is joined once its rest arrives; empty pieces between
        // consecutive newlines are dropped.
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        lines_ = output_.split('\n', Qt::SkipEmptyParts);
        return lines_;
    }
    bool waitForLine(const QString& prefix, double seconds = 20.0) {
        return waitUntil(
            [&] {
                // Blocks up to 10 ms for fresh output before each rescan, and the scan covers
                // every line seen so far, so a prefix printed earlier still matches.
                process_.waitForReadyRead(10);
                for (const auto& line : lines()) {
                    if (line.startsWith(prefix)) return true;
                }
                return false;
            },
            seconds);
    }
    int finish(double seconds = 20.0) {
        bool ended = waitUntil(
            [&] {
                // The state is checked first because waitForFinished returns false for a process
                // that has already stopped.
                return process_.state() == QProcess::NotRunning || process_.waitForFinished(10);
            },
            seconds);
        EXPECT_TRUE(ended);
        // Collects output written just before exit, so callers see the final lines.
        lines();
        return process_.exitCode();
    }
    // Reads everything after the first space as a number: "loaded 1.500" gives 1.5, and text that
    // is not a number gives 0.
    static double valueOf(const QString& line) { return line.section(' ', 1).toDouble(); }

    QProcess process_;
    QString output_;
    QStringList lines_;
};

TEST_F(PlayToolTest, PrintsEachEventAndExitsAfterTheLastEnd) {
    // Three addresses: the tone, a path the HTTP server answers with 404, then the tone again;
    // with --seek 1 every seeked line must report 1.0 s.
    start({"--sink", QString::fromStdString("wav:" + capturePath()), "--seek", "1",
           QString::fromStdString(folder_ + "/tone440.mp3"),
           QString::fromStdString(http_->url("/missing.mp3")),
           QString::fromStdString(folder_ + "/tone440.mp3")});
    int status = finish(30.0);
    // Status 1 is expected because one of the three addresses fails, even though the other two
    // play to their end.
    EXPECT_EQ(status, 1) << "one address failed";
    QStringList events;
    // Keeps only the first word of each line, so "loaded 1.500" counts as "loaded".
    for (const auto& line : lines()) events << line.section(' ', 0, 0);
    EXPECT_EQ(events.filter("loaded").size(), 2);
    EXPECT_EQ(events.filter("failed").size(), 1);
    EXPECT_EQ(events.filter("end").size(), 2);
    EXPECT_EQ(events.last(), "end");
    ASSERT_GE(lines().size(), 5);
    EXPECT_TRUE(lines()[0].startsWith("loaded "));
    EXPECT_NEAR(valueOf(lines()[0]), 1.5, 0.05);
    // Exactly three decimals are required, as in "loaded 1.500".
    EXPECT_TRUE(QRegularExpression("^loaded \\d+\\.\\d{3}$").match(lines()[0]).hasMatch());
    EXPECT_EQ(lines()[1], "playing");
    for (const auto& line : lines()) {
        if (line.startsWith("seeked")) {
            EXPECT_NEAR(valueOf(line), 1.0, 0.05);
        }
        if (line.startsWith("failed")) {
            EXPECT_TRUE(line.contains("Not Found")) << line.toStdString();
        }
    }
}

TEST_F(PlayToolTest, ObeysTheDesktopOverMpris) {
    PrivateBus bus;
    QString address = QString::fromStdString(bus.address());
    // The fake sink and two copies of a long tone keep the tool running while commands arrive; the
    // private bus address replaces the session bus for this process alone.
    start({"--sink", "fake", "--mpris", QString::fromStdString(folder_ + "/tone-long.mp3"),
           QString::fromStdString(folder_ + "/tone-long.mp3")},
          address);
    ASSERT_TRUE(waitForLine("playing"));
    QDBusConnection desktop = QDBusConnection::connectToBus(address, "tool-desktop");
    auto send = [&](const char* member) {
        auto message = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.plastinka",
                                                      "/org/mpris/MediaPlayer2",
                                                      "org.mpris.MediaPlayer2.Player", member);
        // The asynchronous call plus waitUntil lets the tool answer while this thread keeps
        // waiting, giving up after 10 s.
        QDBusPendingCall pending = desktop.asyncCall(message);
        waitUntil([&] { return pending.isFinished(); }, 10.0);
        EXPECT_FALSE(pending.isError()) << member;
    };
    send("Pause");
    // Each command must show up as a "remote" line with its number before the next one is sent.
    ASSERT_TRUE(waitForLine("remote 101"));
    send("Next");
    ASSERT_TRUE(waitForLine("remote 104"));
    ASSERT_TRUE(waitUntil([&] { return lines().filter("loaded").size() == 2; }));
    send("Next");  // past the last address: done
    EXPECT_EQ(finish(), 0);
    // Drops the named connection so the name "tool-desktop" is free again.
    QDBusConnection::disconnectFromBus("tool-desktop");
    EXPECT_TRUE(lines().contains("paused"));
}

TEST_F(PlayToolTest, RejectsAWrongCommandLine) {
    // Four command lines the tool must reject: none at all, the sink name "pulse", a negative seek
    // and an unknown option.
    for (QStringList arguments : {QStringList{}, QStringList{"--sink", "pulse", "x.mp3"},
                                  QStringList{"--seek", "-1", "x.mp3"}, QStringList{"--bogus"}}) {
        QProcess process;
        process.start(QStringLiteral(PLASTINKA_PLAY_TOOL), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        // Status 2 keeps a wrong command line apart from status 1, which the first test gets when
        // an address fails.
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("usage:"));
    }
}

}  // namespace
}  // namespace plastinka::testing
