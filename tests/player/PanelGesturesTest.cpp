// Where a tap on the panel lands and when a drag moves it.
#include <gtest/gtest.h>

#include <cmath>

#include "player/PanelGestures.h"
#include "player/Playback.h"

namespace plastinka {
namespace {

using panel::Control;
using panel::Move;

// Five controls share the row in 64-point columns. The column edges 0, 64, 128, 192, 256 and 320
// hit nothing, and y from 0 up to but not including 75 counts as the row.
TEST(PanelTap, BoundsAreStrictAndOnlyTheButtonRowCounts) {
    struct Case {
        double x, y;
        std::optional<Control> expected;
    };
    const Case cases[] = {
        {1, 30, Control::Mode},        {63.9, 30, Control::Mode},    {64, 30, std::nullopt},
        {64.1, 30, Control::Backward}, {127, 74, Control::Backward}, {128, 30, std::nullopt},
        {129, 30, Control::Play},      {192, 30, std::nullopt},      {193, 0, Control::Forward},
        {256, 30, std::nullopt},       {257, 30, Control::Download}, {319.5, 30, Control::Download},
        {0, 30, std::nullopt},         {320, 30, std::nullopt},      {160, 74.9, Control::Play},
        {160, 75, std::nullopt},       {160, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel::controlAt(c.x, c.y), c.expected) << "tap at " << c.x << ", " << c.y;
    }
}

// Every case pairs a start and end y with the panel's centre and the move it should produce.
TEST(PanelSwipe, ThresholdsStartLimitAndDirectionByPosition) {
    constexpr int lowered = panel::kLoweredCentreY;
    constexpr int raised = panel::kRaisedCentreY;
    struct Case {
        double begin, end;
        int centre;
        Move expected;
        const char* what;
    };
    // A raise needs more than 18 points of upward travel: 30 to 11.9 is 18.1 and raises, while 30
    // to 12 is exactly 18 and does not. The drag must start no further than 60 down, and a centre
    // of 430 acts like the lowered one.
    const Case cases[] = {
        {30, 10, lowered, Move::Raise, "up 20 from lowered raises"},
        {30, 12, lowered, Move::None, "up exactly 18 is too short"},
        {30, 11.9, lowered, Move::Raise, "up just over 18 raises"},
        {30, 60, lowered, Move::None, "down while lowered does nothing"},
        {10, 40, raised, Move::Lower, "down 30 from raised lowers"},
        {10, 28, raised, Move::None, "down exactly 18 is too short"},
        {40, 10, raised, Move::None, "up while raised does nothing"},
        {61, 10, lowered, Move::None, "a drag from 61 below the top is ignored"},
        {60, 30, lowered, Move::Raise, "a drag from 60 counts"},
        {61, 100, raised, Move::None, "ignored downward too"},
        {30, 5, 430, Move::Raise, "halfway down still counts as not raised"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel::swipeMove(c.begin, c.end, c.centre), c.expected) << c.what;
    }
}

// Fractions are cut off: 125.7 s becomes 125 s, which is 2 minutes and 5 seconds, "02:05". Minutes
// are not capped (6000 s gives "100:00"), and negative or NaN input shows "00:00".
TEST(PositionDisplay, MinutesAndSecondsWithFractionsDropped) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {{0, "00:00"},     {59.9, "00:59"},    {60, "01:00"}, {125.7, "02:05"},
                          {6000, "100:00"}, {3599.99, "59:59"}, {-3, "00:00"}, {NAN, "00:00"}};
    for (const auto& c : cases) EXPECT_EQ(Playback::timeText(c.seconds), c.text) << c.seconds;
}

// Only the first " - " splits, and only when text lies on both sides. Without spaces, or with an
// empty side, there is no artist and the title is kept whole.
TEST(NowPlayingTitle, TheFirstSeparatorSplitsArtistFromTitle) {
    struct Case {
        const char* title;
        std::optional<std::string> artist;
        const char* shownTitle;
    };
    const Case cases[] = {
        {"Kino - Gruppa krovi", "Kino", "Gruppa krovi"},
        {"A - B - C", "A", "B - C"},
        {"No separator", std::nullopt, "No separator"},
        {"A-B", std::nullopt, "A-B"},
        {" - Title", std::nullopt, " - Title"},
        {"Artist - ", std::nullopt, "Artist - "},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto info = Playback::nowPlayingInfoForTitle(c.title);
        EXPECT_EQ(info.artist, c.artist) << c.title;
        EXPECT_EQ(info.title, c.shownTitle) << c.title;
    }
}

}  // namespace
}  // namespace plastinka
