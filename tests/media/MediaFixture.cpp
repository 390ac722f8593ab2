/*
 * Sets up media for the whole suite once: a temporary folder, certificates made for the run, MP3
 * tones written to disk, and an HTTP and an HTTPS server that serve the same paths. SetUp then
 * gives each test a fresh main queue and a capture file named after the test. makeEngine builds on
 * these shared values. load starts a "playable" load, brings its outcome back to the main queue,
 * and spins until that outcome is recorded.
 */
#include "MediaFixture.h"

#include <cstdlib>
#include <filesystem>

namespace plastinka::testing {

// Shared by every test in the suite and set only in SetUpTestSuite. They are public so the
// parameter lambdas in the load-failure tests can reach them.
std::string MediaFixture::folder_;
TestCertificates MediaFixture::certificates_;
std::unique_ptr<TestHttpServer> MediaFixture::http_;
std::unique_ptr<TestHttpServer> MediaFixture::https_;
std::string MediaFixture::mp3_440_;
std::string MediaFixture::mp3_long_;

void MediaFixture::SetUpTestSuite() {
    ensureApplication();
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/plastinka-media-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    certificates_ = TestCertificates::make(folder_);

    mp3_440_ = encodeMp3(sineTone(440, 1.5));
    // Kept in memory as well as on disk, so tests can cut the 4 s tone to any length.
    mp3_long_ = encodeMp3(sineTone(523, 4.0));
    writeFile(folder_ + "/tone440.mp3", mp3_440_);
    writeFile(folder_ + "/tone-long.mp3", mp3_long_);
    writeFile(folder_ + "/untagged.mp3", encodeMp3(sineTone(440, 3.0), 44100, false));

    http_ = std::make_unique<TestHttpServer>();
    https_ = std::make_unique<TestHttpServer>(certificates_.certFile, certificates_.keyFile);
    // Both servers get the same paths, so a test can switch between http_ and https_ without
    // changing the path.
    for (auto* server : {http_.get(), https_.get()}) {
        server->serve("/tone660.mp3", encodeMp3(sineTone(660, 1.5)));
        server->serve("/tone880.mp3", encodeMp3(sineTone(880, 1.5)));
        server->serve("/long.mp3", mp3_long_);
        server->serve("/page.html", "<html><body>" + std::string(4000, 'x') + "</body></html>",
                      "text/html");
        server->serve("/untagged.mp3", encodeMp3(sineTone(440, 3.0), 44100, false));
        // Serves only the first half of the 4 s tone, about 2 s of audio.
        server->serveCutShort("/cut.mp3", mp3_long_, mp3_long_.size() / 2);
    }
}

// The servers are stopped before the folder is removed. The error_code overload keeps a failed
// removal from throwing.
void MediaFixture::TearDownTestSuite() {
    http_.reset();
    https_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// For example, suite "BrokenStreamTest" and test "TruncatedMp3PlaysWhatThereIsAndEnds" give
// ".../BrokenStreamTest-TruncatedMp3PlaysWhatThereIsAndEnds.wav". Parameterized names have their
// '/' turned into '-' as well.
void MediaFixture::SetUp() {
    main_ = std::make_unique<QtMainQueue>();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    }
    capture_ = folder_ + "/" + name + ".wav";
}

// caFile is always set here, so HTTPS to the test servers works. HttpsFromAnUnknownAuthorityFails
// builds its engine without it.
std::unique_ptr<MediaEngine> MediaFixture::makeEngine(bool wav, double networkTimeout,
                                                      double loadTimeout) {
    AudioSettings settings;
    settings.sink =
        wav ? AudioSink{AudioSink::Kind::WavFile, capture_} : AudioSink{AudioSink::Kind::Fake, {}};
    settings.caFile = certificates_.caFile;
    settings.networkTimeoutSeconds = networkTimeout;
    settings.loadTimeoutSeconds = loadTimeout;
    return std::make_unique<MediaEngine>(*main_, settings);
}

std::shared_ptr<MediaFixture::Load> MediaFixture::load(MediaEngine& engine,
                                                       const std::string& address, double seconds) {
    // The result is shared with the completion, so it stays valid even if the completion arrives
    // after this call has timed out and returned.
    auto result = std::make_shared<Load>();
    result->asset = AudioAsset::assetWithURL(engine, address);
    // Held weakly so the completion does not keep the asset alive. An asset that is gone reads as
    // Cancelled.
    std::weak_ptr<AudioAsset> weakAsset = result->asset;
    QtMainQueue* main = main_.get();
    result->asset->loadValuesAsynchronouslyForKeys({"playable"}, [result, weakAsset, main] {
        // Counted at once in the completion's own thread, before anything is posted, which is why
        // the counter is atomic.
        ++*result->completions;
        bool onMain = onMainThread();
        auto asset = weakAsset.lock();
        ErrorRecord error;
        auto status =
            asset ? asset->statusOfValueForKey("playable", &error) : KeyValueStatus::Cancelled;
        std::shared_ptr<AudioPlayerItem> item;
        // The player item is made in the completion's thread, before control returns to the main
        // thread.
        if (status == KeyValueStatus::Loaded) item = AudioPlayerItem::playerItemWithAsset(asset);
        // Every field the test reads is written on the main queue, so waitUntil on the main thread
        // sees done only once they are all set.
        main->post([result, status, error, item, onMain] {
            result->status = status;
            result->error = error;
            result->item = item;
            result->completionOnMainThread = onMain;
            result->done = true;
        });
    });
    // On timeout the test is marked failed, but the result is still returned with done false.
    EXPECT_TRUE(waitUntil([&] { return result->done; }, seconds))
        << "no completion for " << address;
    return result;
}

}  // namespace plastinka::testing
