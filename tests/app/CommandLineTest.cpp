#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace plastinka {
namespace {

TEST(CommandLine, ReadsEveryOption) {
    std::string error;
    auto line = CommandLine::parse(
        {"--service", "https://127.0.0.1:8443", "--ca", "/d/ca.pem", "--home", "/h", "--sink",
         "wav:/tmp/o.wav", "--screenshot", "/tmp/s.png", "--after", "2.5", "--quit-after", "4"},
        &error);
    ASSERT_TRUE(line.has_value()) << error;
    EXPECT_EQ(line->service, "https://127.0.0.1:8443");
    EXPECT_EQ(line->caFile, "/d/ca.pem");
    EXPECT_EQ(line->home, "/h");
    EXPECT_EQ(line->sink, "wav:/tmp/o.wav");
    EXPECT_EQ(line->screenshot, "/tmp/s.png");
    EXPECT_DOUBLE_EQ(line->screenshotAfter, 2.5);
    EXPECT_EQ(line->quitAfter, 4.0);

    auto defaults = CommandLine::parse({}, &error);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->sink, "auto");
    EXPECT_FALSE(defaults->service || defaults->quitAfter);
}

TEST(CommandLine, RejectsWhatItCannotUse) {
    for (auto arguments : std::vector<std::vector<std::string>>{{"--service"},
                                                                {"--bogus", "x"},
                                                                {"--sink", "alsa"},
                                                                {"--after", "soon"},
                                                                {"--quit-after", "-1"},
                                                                {"stray"}}) {
        std::string error;
        EXPECT_FALSE(CommandLine::parse(arguments, &error).has_value()) << arguments[0];
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace plastinka
