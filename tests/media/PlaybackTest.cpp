// Plays generated tones through the real GStreamer pipeline into the WAV
// capture and checks what was heard.
#include <dirent.h>
#include <sys/stat.h>

#include <mutex>

#include "MediaFixture.h"
#include "platform/Log.h"

namespace plastinka::testing {
namespace {

// Returns 0 when stat fails, so a capture not yet created reads as empty instead of failing the
// test.
std::uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// One parameter set: name becomes the test-name suffix, frequency is the pitch expected in the
// capture, and address is a function so it is built only when the test runs, from the fixture's
// static folder and servers.
struct Source {
    const char* name;
    double frequency;
    std::function<std::string()> address;
};

class PlaysToneTest : public MediaFixture, public ::testing::WithParamInterface<Source> {};

TEST_P(PlaysToneTest, RecordsTheWholeToneAtItsPitchWithTicksAndOneEnd) {
    const Source& source = GetParam();
    auto engine = makeEngine(true);
    auto loaded = load(*engine, source.address());
    ASSERT_EQ(loaded->status, KeyValueStatus::Loaded) << loaded->error.description;
    ASSERT_TRUE(loaded->item);
    // Loading is expected to complete off the main thread, unlike the tick and end callbacks
    // checked below.
    EXPECT_FALSE(loaded->completionOnMainThread);
    EXPECT_NEAR(loaded->asset->duration().seconds(), 1.5, 0.1);

    auto player = AudioPlayer::playerWithPlayerItem(loaded->item);
    // With no action at the end the player keeps its item and rate 1 after the tone ends, which
    // the checks after the end rely on.
    player->setActionAtItemEnd(ActionAtItemEnd::None);
    std::vector<double> ticks;
    bool ticksOnMain = true;
    // A 0.5 s interval written with a nanosecond timescale.
    player->addPeriodicTimeObserverForInterval(MediaTime::makeWithSeconds(0.5, 1000000000),
                                               [&](MediaTime time) {
                                                   ticksOnMain = ticksOnMain && onMainThread();
                                                   ticks.push_back(time.seconds());
                                               });
    int ends = 0;
    bool endOnMain = false;
    loaded->item->addDidPlayToEndTimeObserver([&] {
        ++ends;
        endOnMain = onMainThread();
    });
    EXPECT_EQ(player->rate(), 0.0f);
    player->play();
    EXPECT_EQ(player->rate(), 1.0f);
    ASSERT_TRUE(waitUntil([&] { return ends > 0; }, 20.0));
    // Waits a little past the first end so that a duplicate end notification would be counted.
    spin(0.3);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(endOnMain);
    EXPECT_EQ(player->rate(), 1.0f) << "action at end none keeps the rate";
    EXPECT_EQ(player->currentItem(), loaded->item);
    // After the end the current time rests at the tone's length, 1.5 s within 0.15.
    EXPECT_NEAR(player->currentTime().seconds(), 1.5, 0.15);
    EXPECT_TRUE(loaded->item->startupLatency().has_value());

    // One call when playback starts, one every 0.5 s, one at the end (a busy
    // machine may push the last periodic one past the end).
    EXPECT_GE(ticks.size(), 3u);
    EXPECT_TRUE(ticksOnMain);
    // Tick times must never go backwards, and the last may not pass 1.6 s, just beyond the 1.5 s
    // tone.
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_LE(ticks.back(), 1.6);

    // Player and engine are released before the WAV file is read, so no playback is still writing
    // the capture.
    player.reset();
    engine.reset();
    auto capture = readWav(capturePath());
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->rate, 44100);
    EXPECT_NEAR(capture->audibleSeconds(), 1.5, 0.08);
    // The tolerance is 1% of the pitch: for 440 Hz the measurement must fall between 435.6 and
    // 444.4 Hz.
    EXPECT_NEAR(capture->frequency(), source.frequency, source.frequency * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PlaysToneTest,
    ::testing::Values(Source{"file", 440, [] { return MediaFixture::folder_ + "/tone440.mp3"; }},
                      Source{"http", 660, [] { return MediaFixture::http_->url("/tone660.mp3"); }},
                      Source{"https", 880,
                             [] { return MediaFixture::https_->url("/tone880.mp3"); }}),
    [](const auto& info) { return std::string(info.param.name); });

using PlayerTest = MediaFixture;

// Counts the entries of /proc/self/fd, including "." , ".." and the descriptor of the open
// directory itself; these extras cancel when two counts are compared. Returns 0 if the directory
// cannot be opened.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

// Track after track, each pipeline must go whole when its player goes: a
// message of its bus left unreleased keeps it, with its bus's sockets.
TEST_F(PlayerTest, PlayersLetGoOfTheirPipelinesTrackAfterTrack) {
    auto engine = makeEngine(false);
    auto playOnce = [&] {
        auto loaded = load(*engine, https_->url("/tone880.mp3"));
        ASSERT_TRUE(loaded->item) << loaded->error.description;
        auto player = AudioPlayer::playerWithPlayerItem(loaded->item);
        player->play();
        // Each round ends once the player has played 0.3 s; leaving the lambda then releases the
        // player and the loaded item.
        ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() >= 0.3; }));
    };
    playOnce();  // the engine's own first-use set-up
    spin(0.3);
    // The baseline is taken only after one full round and a short spin, so one-time engine
    // resources are not counted; six more rounds may then add at most one descriptor.
    const int before = openDescriptors();
    for (int i = 0; i < 6; ++i) playOnce();
    spin(0.3);
    EXPECT_LE(openDescriptors(), before + 1) << "descriptors left behind by released players";
}

TEST_F(PlayerTest, PauseStopsTimeAndReleaseSilencesAtOnce) {
    auto engine = makeEngine(true);
    auto loaded = load(*engine, folder_ + "/tone-long.mp3");
    ASSERT_TRUE(loaded->item);
    auto player = AudioPlayer::playerWithPlayerItem(loaded->item);
    int ticks = 0;
    // A tick every 1/2 s, written as a fraction.
    player->addPeriodicTimeObserverForInterval(MediaTime::make(1, 2), [&](MediaTime) { ++ticks; });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() >= 0.6; }));

    player->pause();
    EXPECT_EQ(player->rate(), 0.0f);
    double pausedAt = player->currentTime().seconds();
    spin(0.3);  // let the last rendered block land
    // Ticks and file size are sampled only after the 0.3 s spin; the following second of pause
    // must change neither.
    int ticksWhenPaused = ticks;
    std::uint64_t bytesWhenPaused = fileSize(capturePath());
    spin(1.0);
    EXPECT_EQ(ticks, ticksWhenPaused) << "no ticks while paused";
    EXPECT_EQ(fileSize(capturePath()), bytesWhenPaused) << "no sound while paused";
    EXPECT_NEAR(player->currentTime().seconds(), pausedAt, 0.05);

    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() >= pausedAt + 0.6; }));
    EXPECT_GT(ticks, ticksWhenPaused);
    player.reset();
    // The size is sampled right at release; any growth during the next 0.8 s means sound kept
    // going.
    std::uint64_t bytesAtRelease = fileSize(capturePath());
    spin(0.8);
    EXPECT_EQ(fileSize(capturePath()), bytesAtRelease) << "sound went on after release";
    // The bound works out to 44 + 4.0 × 44100 × 4 × 0.8 = 564,524 bytes.
    EXPECT_LT(bytesAtRelease, 44 + 4.0 * 44100 * 4 * 0.8);
}

TEST_F(PlayerTest, SeekCompletesOnceAndAReplacedSeekReportsNotFinished) {
    auto engine = makeEngine(false);
    auto loaded = load(*engine, http_->url("/long.mp3"));
    ASSERT_TRUE(loaded->item);
    auto player = AudioPlayer::playerWithPlayerItem(loaded->item);
    player->setActionAtItemEnd(ActionAtItemEnd::None);
    int ends = 0;
    loaded->item->addDidPlayToEndTimeObserver([&] { ++ends; });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->currentTime().seconds() > 0.2; }));

    std::vector<bool> first, second;
    bool onMain = true;
    // The second seek is issued before this one completes, so this callback must run exactly once
    // with false and the second once with true, both on the main thread.
    player->seekToTime(MediaTime::make(1, 1), [&](bool finished) {
        first.push_back(finished);
        onMain = onMain && onMainThread();
    });
    player->seekToTime(MediaTime::make(3, 1), [&](bool finished) {
        second.push_back(finished);
        onMain = onMain && onMainThread();
    });
    ASSERT_TRUE(waitUntil([&] { return !second.empty(); }));
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(second, std::vector<bool>{true});
    EXPECT_TRUE(onMain);
    // Landing between 2.99 and 3.9 s shows the 3 s seek won; a position near 1 s from the first
    // seek would fail here.
    EXPECT_GE(player->currentTime().seconds(), 2.99);
    EXPECT_LT(player->currentTime().seconds(), 3.9);

    // The end comes about a second later, not after the whole 4 s.
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }, 10.0));
    EXPECT_NEAR(player->currentTime().seconds(), 4.0, 0.15);

    // After the end a seek back plays again (the rate stayed 1).
    std::vector<bool> third;
    // 3.5 s with a millisecond timescale; since the action at end is none the rate is still 1, so
    // the item reaches its end a second time without another play().
    player->seekToTime(MediaTime::makeWithSeconds(3.5, 1000), [&](bool f) { third.push_back(f); });
    ASSERT_TRUE(waitUntil([&] { return ends == 2; }, 10.0));
    EXPECT_EQ(third, std::vector<bool>{true});

    std::vector<bool> invalid;
    // An invalid time still calls back, with false.
    player->seekToTime(MediaTime::invalid(), [&](bool f) { invalid.push_back(f); });
    ASSERT_TRUE(waitUntil([&] { return !invalid.empty(); }));
    EXPECT_EQ(invalid, std::vector<bool>{false});
}

TEST_F(PlayerTest, LengthIsKnownAtLoadWithoutAFrameCountTag) {
    auto engine = makeEngine(false);
    // Each file is checked both from disk and over HTTP; asset and item must both report 3.0 s
    // within 0.1 right after loading.
    for (const auto& address : {folder_ + "/untagged.mp3", http_->url("/untagged.mp3")}) {
        auto loaded = load(*engine, address);
        ASSERT_EQ(loaded->status, KeyValueStatus::Loaded) << address;
        EXPECT_NEAR(loaded->asset->duration().seconds(), 3.0, 0.1) << address;
        EXPECT_NEAR(loaded->item->duration().seconds(), 3.0, 0.1) << address;
    }
}

TEST_F(PlayerTest, DesktopOutputIsNamedOnceAndAnItemPlaysInOnePlayerOnly) {
    std::vector<std::string> lines;
    std::mutex mutex;
    // Lines may arrive from other threads, so the sink appends under the mutex.
    log::setSink([&](log::Level, const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    AudioSettings settings;  // the desktop's output, whatever this machine has
    auto engine = std::make_unique<MediaEngine>(*main_, settings);
    auto first = load(*engine, folder_ + "/tone440.mp3");
    auto second = load(*engine, folder_ + "/tone440.mp3");
    // The sink is cleared before lines and mutex go out of scope, since the lambda refers to both.
    log::setSink({});
    ASSERT_TRUE(first->item && second->item);
    int named = 0;
    for (const auto& line : lines) {
        // Across two loads on one engine, "Audio output" must appear in just one line.
        if (line.find("Audio output") != std::string::npos) ++named;
    }
    EXPECT_EQ(named, 1) << "which output was chosen is said once";

    auto player = AudioPlayer::playerWithPlayerItem(first->item);
    EXPECT_TRUE(player);
    // first->item already belongs to a player, so a second player for it comes back null.
    EXPECT_FALSE(AudioPlayer::playerWithPlayerItem(first->item));
}

TEST_F(PlayerTest, ReleasingAPlayerDuringASeekReportsItNotFinished) {
    auto engine = makeEngine(false);
    auto loaded = load(*engine, folder_ + "/tone-long.mp3");
    ASSERT_TRUE(loaded->item);
    auto player = AudioPlayer::playerWithPlayerItem(loaded->item);
    player->play();
    std::vector<bool> results;
    player->seekToTime(MediaTime::make(2, 1), [&](bool f) { results.push_back(f); });
    // Releasing the player while its seek is pending must still deliver the callback, with false;
    // the extra 0.2 s spin would catch a second call.
    player.reset();
    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }));
    spin(0.2);
    EXPECT_EQ(results, std::vector<bool>{false});
}

TEST_F(PlayerTest, PauseAtEndAndAdvanceLetGoOfTheItem) {
    for (auto action : {ActionAtItemEnd::Pause, ActionAtItemEnd::Advance}) {
        // A fresh engine for each action keeps the two runs apart.
        auto engine = makeEngine(false);
        auto loaded = load(*engine, folder_ + "/tone440.mp3");
        ASSERT_TRUE(loaded->item);
        auto player = AudioPlayer::playerWithPlayerItem(loaded->item);
        player->setActionAtItemEnd(action);
        int ends = 0;
        loaded->item->addDidPlayToEndTimeObserver([&] { ++ends; });
        player->play();
        // Seeking to 1.2 s of the 1.5 s tone reaches the end after about 0.3 s of playback.
        player->seekToTime(MediaTime::makeWithSeconds(1.2, 1000));
        ASSERT_TRUE(waitUntil([&] { return ends == 1; }));
        EXPECT_EQ(player->rate(), 0.0f);
        // Both actions leave the rate at 0; only Advance drops the current item.
        EXPECT_EQ(player->currentItem() == nullptr, action == ActionAtItemEnd::Advance);
        if (action == ActionAtItemEnd::Pause) {
            // Paused on the finished item: play, move back, and it plays to the end again.
            player->play();
            player->seekToTime(MediaTime::makeWithSeconds(1.2, 1000));
            ASSERT_TRUE(waitUntil([&] { return ends == 2; }));
        }
    }
}

}  // namespace
}  // namespace plastinka::testing
