// The player against the real local service: what it plays is heard in the
// WAV capture (each demo recording is a tone of its own), seeking moves the
// real stream, and adding a found recording goes through the service's
// audio.add with its answer judged as it is.
#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <cstdio>

#include "LocalService.h"
#include "PlayerFixture.h"
#include "access/ServiceApi.h"
#include "core/ServiceConfig.h"
#include "json/JSONDeserializer.h"
#include "platform/ManualMainQueue.h"
#include "platform/QtMainQueue.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioPlayerItem.h"
#include "support/EventLoop.h"
#include "support/Tone.h"
#include "views/RnProgressHUD.h"

namespace plastinka::testing {
namespace {

// fault starts a rule for a path, and each with… helper takes a rule by value and returns a
// changed copy, so they nest, as in withBody(fault("/method/audio.add"), body).
FaultRule fault(const std::string& path) {
    FaultRule rule;
    rule.path = path;
    return rule;
}
FaultRule withBody(FaultRule rule, std::string body) {
    rule.body = std::move(body);
    return rule;
}
FaultRule notJson(FaultRule rule) {
    rule.notJson = true;
    return rule;
}
FaultRule withStatus(FaultRule rule, int status) {
    rule.status = status;
    return rule;
}

// One LocalService per process, made on first use; its state carries over from test to test unless
// reset() is called.
LocalService& service() {
    static LocalService instance;
    return instance;
}

// The demo user's recordings as audio.get answers them.
json::Value demoTracks() {
    // audio.get for user 1 with the service's token. On a bad answer the failure is nonfatal and
    // an empty list comes back, which SetUp's size check then stops.
    auto token = service().token();
    auto reply = service().get("/method/audio.get?uid=1&access_token=" + token);
    auto answer = json::deserialize(reply.body);
    if (!answer || !answer->find("response")) {
        ADD_FAILURE() << "audio.get: " << reply.body.substr(0, 200);
        return trackList({});
    }
    return *answer->find("response");
}

std::int64_t aidAt(const json::Value& list, int row) {
    return list.asList()[static_cast<std::size_t>(row)].find("aid")->integerValue();
}

// The sound tests run on a real Qt main queue with seed 5 and the demo list as the current list;
// each case builds its own engine and Playback.
class PlayerSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        shared.documentsDirectory = docs.path();
        shared.audioGetJSON = demoTracks();
        // The tests use rows 2 and 3 and search the list for a long recording, so at least five
        // records are required.
        ASSERT_GE(shared.audioGetJSON->size(), 5u);
    }

    // Plays `row` until `seconds` of it were heard (or it ended); returns
    // the seconds from the choice to the first buffer at the output.
    std::optional<double> play(Playback& playback, int row, double seconds) {
        // The choice is timed on the same clock as firstBufferTime, so the difference is the start
        // latency, the start delay included.
        host.row = row;
        double chosen = main.now();
        playback.busyPlay();
        EXPECT_TRUE(waitUntil(
            [&] {
                return playback.player() && playback.player()->currentItem()->firstBufferTime();
            },
            15.0))
            << "row " << row << " did not start";
        // A start that never came was already reported as a failure above; nullopt lets the caller
        // stop.
        if (!playback.player()) return std::nullopt;
        auto first = *playback.player()->currentItem()->firstBufferTime();
        // The result of this wait is not checked; a track that ends early simply returns sooner.
        waitUntil([&] { return playback.currentTimeInSeconds() >= seconds; }, seconds + 10);
        return first - chosen;
    }

    std::unique_ptr<MediaEngine> makeEngine(const std::string& wav) {
        AudioSettings settings;
        // With no file name the output goes to the fake sink; with one, the output is written as a
        // WAV file that can be analysed afterwards.
        settings.sink = wav.empty() ? AudioSink{AudioSink::Kind::Fake, {}}
                                    : AudioSink{AudioSink::Kind::WavFile, wav};
        return std::make_unique<MediaEngine>(main, settings);
    }

    // These deps leave NowPlaying, the API and the HUD unset; only the network indicator is given.
    Playback::Deps deps(MediaEngine& engine) {
        Playback::Deps d;
        d.mainQueue = &main;
        d.engine = &engine;
        d.random = &random;
        d.networkIndicator = &indicator;
        return d;
    }

    TempFolder docs;
    Shared shared;
    QtMainQueue main;
    RandomSource random{5};
    ui::NetworkActivityIndicator indicator;
    RecordingHost host;
};

TEST_F(PlayerSoundTest, TheChosenRecordingIsHeardFromItsStreamOrItsFile) {
    const auto& list = *shared.audioGetJSON;
    // Row 3 is downloaded as a tone of its own: the file wins over the stream.
    std::int64_t downloaded = aidAt(list, 3);
    // The tone written to row 3's file has a frequency of its own, so the capture shows whether
    // the file or the stream was played.
    writeFile(docs.path() + "/" + std::to_string(downloaded) + ".mp3", toneMp3(1244.5, 3.0));
    struct Case {
        int row;
        double frequency;
        const char* source;
    };
    const Case cases[] = {{2, toneFrequency(aidAt(list, 2)), "stream"}, {3, 1244.5, "file"}};
    for (const auto& c : cases) {
        // Each case gets its own WAV file and engine, so the two captures never mix.
        std::string wav = docs.path() + "/row" + std::to_string(c.row) + ".wav";
        auto engine = makeEngine(wav);
        auto playback = std::make_unique<Playback>(shared, deps(*engine), host);
        auto latency = play(*playback, c.row, 1.2);
        ASSERT_TRUE(latency) << c.source;
        std::printf("[ figure ] choice to first buffer, %s: %.0f ms (0.9 s delay included)\n",
                    c.source, *latency * 1000);
        // The latency must be at least the start delay and under that delay plus half a second.
        EXPECT_GE(*latency, Playback::kStartDelaySeconds);
        EXPECT_LT(*latency, Playback::kStartDelaySeconds + 0.5) << c.source;
        // Playback and engine are destroyed before the WAV is read, so the capture is read after
        // the pipeline is gone.
        playback.reset();
        engine.reset();
        auto capture = readWav(wav);
        ASSERT_TRUE(capture) << wav;
        EXPECT_GE(capture->audibleSeconds(), 1.0) << c.source;
        // Within 1% of the expected tone, for example 1244.5 Hz ± 12.4 Hz for the downloaded file.
        EXPECT_NEAR(capture->frequency(), c.frequency, c.frequency * 0.01) << c.source;
        // No network activity may still be counted after either case.
        EXPECT_EQ(indicator.count(), 0);
    }
}

// Uses the first demo recording of 12 s or more, so a seek to 7 s still lands inside it.
TEST_F(PlayerSoundTest, LettingGoOfTheSliderSeeksToItsWholeSeconds) {
    const auto& list = *shared.audioGetJSON;
    int row = -1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (toneDurationSeconds(aidAt(list, i)) >= 12) {
            row = i;
            break;
        }
    }
    ASSERT_GE(row, 0) << "no demo recording of 12 s or more";
    auto engine = makeEngine("");
    Playback playback(shared, deps(*engine), host);
    ASSERT_TRUE(play(playback, row, 0.6));
    EXPECT_NEAR(playback.durationInSeconds(), toneDurationSeconds(aidAt(list, row)), 0.5);

    // Release comes before the value, as with a slider that only reports its value at the end;
    // afterSliding then holds until the seek is done.
    playback.sliderTouchesBegan();
    playback.sliderTouchesEnded();
    EXPECT_TRUE(shared.afterSliding) << "held until the seek completes";
    // 7.8 seeks to 7 s: the fraction is dropped, so the time read afterwards lies between 7.0 and
    // 7.7.
    playback.sliderValueChanged(7.8);
    ASSERT_TRUE(waitUntil([&] { return !shared.afterSliding; }, 10.0));
    // The slider is enabled again once the seek completes.
    EXPECT_EQ(host.sliderEnabled, true);
    double now = playback.currentTimeInSeconds();
    EXPECT_GE(now, 7.0);
    EXPECT_LT(now, 7.7) << "the fraction is dropped";

    // The display moves on from there.
    ASSERT_TRUE(waitUntil([&] { return host.elapsed >= 7.5; }, 5.0));
    // Elapsed time of about 7.5 s shows as "00:07", whose first four characters are "00:0".
    EXPECT_EQ(Playback::timeText(host.elapsed).substr(0, 4), "00:0");
    EXPECT_NEAR(host.duration, toneDurationSeconds(aidAt(list, row)), 0.5);
}

// Adding a found recording (mode 4) on the manual clock, so the overlay's
// times can be checked.
class AddTrackTest : public ::testing::Test {
  protected:
    // The manual main queue moves time only through advance(), so the overlay's one- and
    // two-second times can be stepped exactly.
    void SetUp() override {
        ensureApplication();
        // The service starts each test from its reset state, so requests and faults from earlier
        // tests don't carry over.
        service().reset();
        std::string error;
        auto config = ServiceConfig::forService(service().baseUrl(), &error);
        ASSERT_TRUE(config) << error;
        api = std::make_unique<ServiceApi>(main, *config);
        window.resize(320, 460);
        hud = std::make_unique<RnProgressHUD>(main, &window, &indicator);
        AudioSettings settings;
        settings.sink = AudioSink{AudioSink::Kind::Fake, {}};
        engine = std::make_unique<MediaEngine>(main, settings);

        shared.documentsDirectory = docs.path();
        // Search-results mode with a single record from the demo list, so adding it sends the aid
        // and owner of a real recording.
        shared.plMode = ListMode::SearchResults;
        shared.access_token = service().token();
        // A recording of the demo user's, as a search would find it.
        auto demo = demoTracks();
        ASSERT_GT(demo.size(), 0u);
        record = demo.asList()[0];
        shared.audioGetJSON = trackList({record});
        host.row = 0;

        Playback::Deps deps;
        deps.mainQueue = &main;
        deps.engine = engine.get();
        deps.networkIndicator = &indicator;
        deps.api = api.get();
        deps.hud = hud.get();
        playback = std::make_unique<Playback>(shared, deps, host);
    }
    void TearDown() override {
        playback.reset();
        hud.reset();
        api.reset();
        engine.reset();
        // Tasks queued during teardown are run before the queue itself is destroyed.
        main.runPending();
    }

    // Presses the button and waits for the answer.
    void press() {
        int before = host.reloads;
        playback->downloadButtonPress();
        EXPECT_EQ(host.downloadEnabled, false);
        ASSERT_TRUE(
            main.runUntil([&] { return host.reloads > before || indicator.count() == 0; }, 15.0));
        // Runs what the answer queued, such as the overlay, before the test checks it.
        main.runPending();
    }
    // With no overlay the text is empty, which matches none of the expected texts.
    QString overlayText() const { return hud->overlay() ? hud->overlay()->status() : QString(); }

    TempFolder docs;
    Shared shared;
    ManualMainQueue main;
    std::unique_ptr<MediaEngine> engine;
    std::unique_ptr<ServiceApi> api;
    QWidget window;
    ui::NetworkActivityIndicator indicator;
    std::unique_ptr<RnProgressHUD> hud;
    RecordingHost host;
    std::unique_ptr<Playback> playback;
    json::Value record;
};

// On success: one audio.add carrying the record's aid and owner_id and count 50, and one reload.
// The message stays for 1 s and is gone after that plus the fade.
TEST_F(AddTrackTest, AnAnswerWithResponseShowsTheSuccessForOneSecond) {
    press();
    auto sent = service().requests("/method/audio.add");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("aid"), record.find("aid")->numberText());
    EXPECT_EQ(sent[0].param("oid"), record.find("owner_id")->numberText());
    EXPECT_EQ(sent[0].param("count"), "50");
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(indicator.count(), 0);
    EXPECT_EQ(overlayText(), QString::fromUtf8("Запись добавлена в плейлист"));
    EXPECT_TRUE(hud->isVisible());
    main.advance(1.0 + RnProgressHUD::kFadeSeconds + 0.05);
    EXPECT_FALSE(hud->isVisible());
}

// Each refusal is logged as "error: <text>" and shown without the seven characters of "error: ".
// It is still visible at 1.9 s and gone at 2.0 s plus the fade.
TEST_F(AddTrackTest, ARefusalIsLoggedAndShownAsAnErrorForTwoSeconds) {
    struct Case {
        FaultRule fault;
        std::string logged;
    };
    const Case cases[] = {
        {withBody(fault("/method/audio.add"),
                  R"({"error":{"error_code":15,"error_msg":"Access denied: no such audio"}})"),
         "error: Access denied: no such audio"},
        {notJson(fault("/method/audio.add")), "error: the answer is not JSON"},
    };
    for (const auto& c : cases) {
        // A capture for each case, so each case sees only its own log lines.
        LogCapture log;
        service().setFault(c.fault);
        press();
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        EXPECT_EQ(overlayText().toStdString(), c.logged.substr(7));
        EXPECT_NE(overlayText(), QString::fromUtf8("Запись добавлена в плейлист"));
        main.advance(1.9);
        EXPECT_TRUE(hud->isVisible()) << "still shown after 1.9 s";
        main.advance(0.1 + RnProgressHUD::kFadeSeconds + 0.05);
        EXPECT_FALSE(hud->isVisible());
        EXPECT_EQ(indicator.count(), 0);
    }
}

// An HTTP 500 is only logged: no overlay, no reload, and the indicator goes back to zero.
TEST_F(AddTrackTest, ATransportFailureIsOnlyLogged) {
    LogCapture log;
    service().setFault(withStatus(fault("/method/audio.add"), 500));
    press();
    EXPECT_TRUE(log.contains("Error Code: "));
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(indicator.count(), 0);
    EXPECT_EQ(host.reloads, 0);
}

}  // namespace
}  // namespace plastinka::testing
