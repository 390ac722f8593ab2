/*
 * Table tests for hex colour parsing. Each text, with or without "#", maps to red, green, blue and
 * alpha in 0..1 as byte/255. Three and six digits are RGB, four and eight put alpha first, and
 * other lengths give opaque black. Single digits are doubled, and a non-hex digit reads as 0.
 */
#include <gtest/gtest.h>

#include "core/HexColor.h"

namespace plastinka {
namespace {

struct ColorCase {
    const char* text;
    Color expected;
};

class HexColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(HexColorTest, Parses) {
    Color c = colorWithHexString(GetParam().text);
    EXPECT_DOUBLE_EQ(c.red, GetParam().expected.red) << GetParam().text;
    EXPECT_DOUBLE_EQ(c.green, GetParam().expected.green) << GetParam().text;
    EXPECT_DOUBLE_EQ(c.blue, GetParam().expected.blue) << GetParam().text;
    EXPECT_DOUBLE_EQ(c.alpha, GetParam().expected.alpha) << GetParam().text;
}

// Turns a byte into a component, so k(0x5E) is 94/255, about 0.369.
constexpr double k(int v) { return v / 255.0; }

INSTANTIATE_TEST_SUITE_P(
    Table, HexColorTest,
    ::testing::Values(ColorCase{"#3B5E7C", {k(59), k(94), k(124), 1.0}},
                      ColorCase{"3B5E7C", {k(59), k(94), k(124), 1.0}},
                      ColorCase{"#3b5e7c", {k(59), k(94), k(124), 1.0}},
                      ColorCase{"#6E889E", {k(0x6E), k(0x88), k(0x9E), 1.0}},
                      ColorCase{"#92B4D4", {k(0x92), k(0xB4), k(0xD4), 1.0}},
                      ColorCase{"#F2F2F3", {k(0xF2), k(0xF2), k(0xF3), 1.0}},
                      ColorCase{"fff", {1.0, 1.0, 1.0, 1.0}},
                      ColorCase{"#8000", {0.0, 0.0, 0.0, k(0x88)}},  // alpha first, digits doubled
                      ColorCase{"#80FF0000", {1.0, 0.0, 0.0, k(0x80)}},     // AARRGGBB
                      ColorCase{"##3B#5E7C", {k(59), k(94), k(124), 1.0}},  // every "#" is dropped
                      ColorCase{"#12345", {0.0, 0.0, 0.0, 1.0}},  // five digits: opaque black
                      ColorCase{"", {0.0, 0.0, 0.0, 1.0}},
                      ColorCase{"#1234567", {0.0, 0.0, 0.0, 1.0}},
                      ColorCase{"#GG00FF", {0.0, 0.0, 1.0, 1.0}},  // non-hex reads as 0
                      ColorCase{"#0G0", {0.0, 0.0, 0.0, 1.0}}));

TEST(HexColor, ComponentDoublesSingleDigits) {
    // colorComponentFrom(text, start, length) doubles a single digit before reading it, so "A" is
    // read as 0xAA. Two digits at offset 2 of "3B5E7C" are "5E".
    EXPECT_DOUBLE_EQ(colorComponentFrom("A", 0, 1), k(0xAA));
    EXPECT_DOUBLE_EQ(colorComponentFrom("3B5E7C", 2, 2), k(0x5E));
    EXPECT_DOUBLE_EQ(colorComponentFrom("F", 0, 1), 1.0);
}

}  // namespace
}  // namespace plastinka
