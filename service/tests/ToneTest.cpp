// The tone formula and the MP3 stream the encoder makes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Tone.h"

using namespace plastinka::service;

TEST(ServiceTone, FormulaStaysInRangeAndSeparatesNeighbours) {
    std::set<long> frequencies;
    for (int64_t aid = 1; aid <= 48; ++aid) {
        const double f = toneFrequency(aid);
        EXPECT_GE(f, 220.0);
        EXPECT_LT(f, 3400.0);
        frequencies.insert(std::lround(f));
        EXPECT_GE(toneDurationSeconds(aid), 3);
        EXPECT_LE(toneDurationSeconds(aid), 20);
    }
    EXPECT_EQ(frequencies.size(), 48u);
    EXPECT_DOUBLE_EQ(toneFrequency(12), 440.0);
    EXPECT_DOUBLE_EQ(toneFrequency(60), 440.0);
}

TEST(ServiceTone, EncodesMonoMpeg1Layer3At44100) {
    const int64_t aid = 7;
    const std::string mp3 = encodeToneMp3(aid);
    ASSERT_GT(mp3.size(), 4u);
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(mp3[i]); };
    // Frame sync, MPEG-1, layer III.
    EXPECT_EQ(byte(0), 0xFF);
    EXPECT_EQ(byte(1) & 0xFE, 0xFA);
    EXPECT_EQ((byte(2) >> 2) & 0x3, 0);  // 44 100 Hz
    EXPECT_EQ(byte(3) >> 6, 3);          // single channel
    // The Info header of the first frame names the stream as constant rate.
    EXPECT_NE(mp3.find("Info"), std::string::npos);
    // 64 kbit/s: 8 000 bytes per second of sound, give or take a frame.
    const double seconds = toneDurationSeconds(aid);
    EXPECT_NEAR(static_cast<double>(mp3.size()), seconds * 8000.0, 1500.0);
}
