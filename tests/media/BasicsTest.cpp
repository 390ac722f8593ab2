/*
 * Checks two small value types: MediaTime, which is valid only when built from usable numbers, and
 * AudioSink, which parses the audio output setting from text. Each case lists the validity and
 * seconds the test expects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/media/AudioSettings.h"
#include "platform/media/MediaTime.h"

namespace plastinka {
namespace {

TEST(MediaTimeTest, OnlyValidTimesCount) {
    struct Case {
        MediaTime time;
        bool valid;
        double seconds;
    };
    // Each case gives the expected validity and seconds. For example make(3, 2) is 3/2 = 1.5 s. A
    // zero timescale, NaN, infinity, or 1e300 s at a timescale of 1e9 (too large to store) each
    // gives an invalid time that reads as 0 seconds.
    const Case cases[] = {
        {MediaTime::make(3, 2), true, 1.5},
        {MediaTime::make(125, 1), true, 125.0},
        {MediaTime::makeWithSeconds(0.5, 1000000000), true, 0.5},
        {MediaTime::makeWithSeconds(-2.25, 4), true, -2.25},
        {MediaTime::make(7, 0), false, 0.0},
        {MediaTime::makeWithSeconds(std::nan(""), 1000), false, 0.0},
        {MediaTime::makeWithSeconds(std::numeric_limits<double>::infinity(), 1000), false, 0.0},
        {MediaTime::makeWithSeconds(1e300, 1000000000), false, 0.0},
        {MediaTime{5, 1, 0, 0}, false, 0.0},  // value set, valid flag not
        {MediaTime::invalid(), false, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.time.isValid(), c.valid) << c.time.value << "/" << c.time.timescale;
        EXPECT_DOUBLE_EQ(c.time.seconds(), c.seconds) << c.time.value << "/" << c.time.timescale;
    }
    // 0.5 s at a timescale of 1e9 is stored as 500000000 ticks.
    EXPECT_EQ(MediaTime::makeWithSeconds(0.5, 1000000000).value, 500000000);
}

// Only lower-case "auto", "fake" and "wav:" followed by a non-empty path are accepted. The path is
// kept as written, including its space, and describe() gives back the same text.
TEST(AudioSinkTest, ParsesTheThreeSettings) {
    EXPECT_EQ(AudioSink::parse("auto")->kind, AudioSink::Kind::Automatic);
    EXPECT_EQ(AudioSink::parse("fake")->kind, AudioSink::Kind::Fake);
    auto wav = AudioSink::parse("wav:/tmp/out put.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->kind, AudioSink::Kind::WavFile);
    EXPECT_EQ(wav->path, "/tmp/out put.wav");
    EXPECT_EQ(wav->describe(), "wav:/tmp/out put.wav");
    for (const char* bad : {"", "wav:", "pulse", "Auto", "wav"}) {
        EXPECT_FALSE(AudioSink::parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace plastinka
