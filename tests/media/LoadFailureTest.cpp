// Addresses that cannot be played end in a failed load (once, with a reason
// and no player item), and broken recordings end, without hanging.
#include "MediaFixture.h"

namespace plastinka::testing {
namespace {

// The name labels the instantiated test. The address is a function, so it is built when the test
// runs, after SetUpTestSuite has filled the shared folder and servers; at instantiation time those
// are still empty.
struct BadAddress {
    const char* name;
    std::function<std::string()> address;
};

class LoadFailureTest : public MediaFixture, public ::testing::WithParamInterface<BadAddress> {};

TEST_P(LoadFailureTest, FailsOnceWithAReasonAndNoItem) {
    // A short network timeout makes stalled or refused addresses fail well within load's 30 s
    // wait.
    auto engine = makeEngine(false, /*networkTimeout=*/2.0, /*loadTimeout=*/8.0);
    auto loaded = load(*engine, GetParam().address());
    EXPECT_EQ(loaded->status, KeyValueStatus::Failed);
    EXPECT_FALSE(loaded->error.description.empty());
    EXPECT_FALSE(loaded->item);
    // A failed asset yields no player item, and a null item yields no player.
    EXPECT_EQ(AudioPlayerItem::playerItemWithAsset(loaded->asset), nullptr);
    EXPECT_FALSE(AudioPlayer::playerWithPlayerItem(nullptr));
    // The wait lets a second completion arrive if one would, so the count of exactly one is
    // meaningful.
    spin(0.3);
    EXPECT_EQ(loaded->completions->load(), 1);
    // A later load call answers at once with the same outcome.
    std::atomic<bool> again{false};
    // Asking again after a failure must still call the handler, and within 5 s.
    loaded->asset->loadValuesAsynchronouslyForKeys({"playable"}, [&] { again = true; });
    EXPECT_TRUE(waitUntil([&] { return again.load(); }, 5.0));
}

// Files go into the suite's temporary folder, which TearDownTestSuite removes.
std::string writeJunk(const std::string& name, const std::string& bytes) {
    std::string path = MediaFixture::folder_ + "/" + name;
    writeFile(path, bytes);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LoadFailureTest,
    ::testing::Values(
        BadAddress{"http404", [] { return MediaFixture::http_->url("/missing.mp3"); }},
        BadAddress{"htmlBody", [] { return MediaFixture::http_->url("/page.html"); }},
        BadAddress{"https404", [] { return MediaFixture::https_->url("/missing.mp3"); }},
        BadAddress{"notAudioFile",
                   [] { return writeJunk("junk.mp3", std::string(20000, '\x5a')); }},
        BadAddress{"emptyFile", [] { return writeJunk("empty.mp3", ""); }},
        BadAddress{"missingFile", [] { return MediaFixture::folder_ + "/nothing-here.mp3"; }},
        BadAddress{"otherScheme", [] { return std::string("ftp://127.0.0.1/tone.mp3"); }},
        BadAddress{"silentHost",
                   [] {
                       // Static, so it is made on first use and the same port stays open for every
                       // later use until the program ends.
                       static SilentPort port;
                       return "http://127.0.0.1:" + std::to_string(port.port()) + "/tone.mp3";
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

using BrokenStreamTest = MediaFixture;

// Covers both ends to a load that is under way, cancelLoading() and dropping the last reference.
// Each must bring exactly one completion with Cancelled. The handler captures the asset weakly, so
// it does not keep the asset alive, and a failed lock counts as Cancelled. The long timeouts mean
// only the cancel or drop can end the load within 5 s.
TEST_F(BrokenStreamTest, CancellingOrDroppingALoadEndsItAtOnce) {
    static SilentPort port;
    std::string address = "http://127.0.0.1:" + std::to_string(port.port()) + "/tone.mp3";
    auto engine = makeEngine(false, /*networkTimeout=*/30.0, /*loadTimeout=*/60.0);
    for (bool drop : {false, true}) {
        auto asset = AudioAsset::assetWithURL(*engine, address);
        std::atomic<int> calls{0};
        std::atomic<int> status{-1};
        std::weak_ptr<AudioAsset> weak = asset;
        asset->loadValuesAsynchronouslyForKeys({"playable"}, [&calls, &status, weak] {
            auto held = weak.lock();
            status = held ? static_cast<int>(held->statusOfValueForKey("playable"))
                          : static_cast<int>(KeyValueStatus::Cancelled);
            ++calls;
        });
        // Gives the load time to start before it is cancelled or dropped.
        spin(0.2);
        if (drop) {
            asset.reset();
        } else {
            asset->cancelLoading();
        }
        ASSERT_TRUE(waitUntil([&] { return calls.load() == 1; }, 5.0)) << "drop " << drop;
        // Waits once more to make sure no second completion follows the first.
        spin(0.2);
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(status.load(), static_cast<int>(KeyValueStatus::Cancelled));
    }
}

// Built directly instead of through makeEngine, so no caFile is set.
TEST_F(BrokenStreamTest, HttpsFromAnUnknownAuthorityFails) {
    // An engine without the test CA must refuse the server's certificate.
    AudioSettings settings;
    settings.sink = AudioSink{AudioSink::Kind::Fake, {}};
    settings.networkTimeoutSeconds = 2.0;
    MediaEngine engine(*main_, settings);
    auto loaded = load(engine, https_->url("/tone880.mp3"));
    EXPECT_EQ(loaded->status, KeyValueStatus::Failed);
    EXPECT_FALSE(loaded->item);
}

TEST_F(BrokenStreamTest, TruncatedMp3PlaysWhatThereIsAndEnds) {
    // Keeps 60% of the 4 s, 523 Hz tone plus 7 bytes. That leaves about 0.6 * 4 = 2.4 s of audio,
    // which is what the capture must contain.
    std::string cut = mp3_long_.substr(0, mp3_long_.size() * 6 / 10 + 7);
    std::string path = folder_ + "/truncated.mp3";
    writeFile(path, cut);
    auto engine = makeEngine(true);
    auto loaded = load(*engine, path);
    ASSERT_EQ(loaded->status, KeyValueStatus::Loaded) << loaded->error.description;
    auto player = AudioPlayer::playerWithPlayerItem(loaded->item);
    int ends = 0;
    loaded->item->addDidPlayToEndTimeObserver([&] { ++ends; });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }, 20.0));
    // Player and engine are released first, so the capture is read only after the engine that
    // writes it is gone.
    player.reset();
    engine.reset();
    auto capture = readWav(capturePath());
    ASSERT_TRUE(capture);
    EXPECT_NEAR(capture->audibleSeconds(), 2.4, 0.15);
    EXPECT_NEAR(capture->frequency(), 523, 6);
}

TEST_F(BrokenStreamTest, StreamThatStopsMidwayFailsOrEnds) {
    // The server announces 4 s but drops the connection after 2 s worth.
    // Depending on how far the pipeline got before the drop, the load fails
    // or the player plays what came and ends early; either way nothing hangs.
    auto engine = makeEngine(false, /*networkTimeout=*/2.0);
    auto loaded = load(*engine, http_->url("/cut.mp3"));
    if (loaded->status == KeyValueStatus::Failed) {
        EXPECT_FALSE(loaded->item);
        EXPECT_FALSE(loaded->error.description.empty());
        return;
    }
    ASSERT_EQ(loaded->status, KeyValueStatus::Loaded);
    auto player = AudioPlayer::playerWithPlayerItem(loaded->item);
    int ends = 0;
    loaded->item->addDidPlayToEndTimeObserver([&] { ++ends; });
    player->play();
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }, 30.0));
    // Only about 2 s of the 4 s stream arrives, so the position at the end stays below 3 s.
    EXPECT_LT(player->currentTime().seconds(), 3.0);
}

}  // namespace
}  // namespace plastinka::testing
