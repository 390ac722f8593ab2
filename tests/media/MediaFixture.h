#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/QtMainQueue.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/MediaEngine.h"
#include "support/EventLoop.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"
#include "support/Tone.h"

namespace plastinka::testing {

// Tones as MP3 files, served from a file, over HTTP and over HTTPS with a CA
// made for the run.
class MediaFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // An engine that records into a new WAV file (capturePath()) or, with
    // wav false, discards the sound.
    std::unique_ptr<MediaEngine> makeEngine(bool wav, double networkTimeout = 15.0,
                                            double loadTimeout = 30.0);
    const std::string& capturePath() const { return capture_; }

    struct Load {
        std::shared_ptr<AudioAsset> asset;
        std::shared_ptr<AudioPlayerItem> item;  // made on the media thread, as the player does
        KeyValueStatus status = KeyValueStatus::Unknown;
        ErrorRecord error;
        bool completionOnMainThread = false;
        std::shared_ptr<std::atomic<int>> completions = std::make_shared<std::atomic<int>>(0);
        bool done = false;
    };
    // Loads "playable" and waits for the completion.
    std::shared_ptr<Load> load(MediaEngine& engine, const std::string& address,
                               double seconds = 30.0);

  public:
    static std::string folder_;
    static TestCertificates certificates_;
    static std::unique_ptr<TestHttpServer> http_;
    static std::unique_ptr<TestHttpServer> https_;
    static std::string mp3_440_;   // 1.5 s at 440 Hz
    static std::string mp3_long_;  // 4 s at 523 Hz

    std::unique_ptr<QtMainQueue> main_;
    std::string capture_;
};

}  // namespace plastinka::testing
