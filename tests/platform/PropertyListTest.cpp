/*
 * Checks the property-list reader and writer: toXml and parse round-trip every value kind, and
 * parse also reads a binary form. Failed parses fill an ErrorRecord with kErrorDomain and a
 * description. Value::text renders scalars as plain strings, and readFile records the path it
 * failed on under the "path" detail.
 */
#include <gtest/gtest.h>

#include "platform/PropertyList.h"

namespace plastinka::plist {
namespace {

TEST(PropertyList, XmlRoundTripKeepsEveryKind) {
    Dictionary inner{{"n", Value(std::int64_t{-5})}};
    // The token holds XML special characters and the name is non-ASCII, so the round trip covers
    // escaping and UTF-8 text.
    Dictionary root{{"access_token", Value("abc&<def>")},
                    {"user_id", Value("42")},
                    {"ratio", Value(0.5)},
                    {"flag", Value(true)},
                    {"blob", Value(Data{std::string("\0\1\2", 3)})},
                    {"list", Value(Array{Value("a"), Value(std::int64_t{7})})},
                    {"inner", Value(inner)},
                    {"name", Value("Пластинка")}};
    std::string xml = toXml(Value(root));
    EXPECT_NE(xml.find("<plist"), std::string::npos);
    auto back = parse(xml);
    ASSERT_TRUE(back.has_value());
    // The whole tree is compared, so any kind changed or lost on the way through XML fails here.
    EXPECT_EQ(*back, Value(root));
}

TEST(PropertyList, ReadsTheBinaryForm) {
    // bplist00 with a dictionary {"a": "b"}, written by hand.
    const unsigned char bytes[] = {
        'b',  'p',  'l',  'i', 's', 't', '0', '0',   // magic
        0xD1, 0x01, 0x02,                            // dict, 1 entry: key 1, value 2
        0x51, 'a',                                   // "a"
        0x51, 'b',                                   // "b"
        0x08, 0x0B, 0x0D,                            // offsets of objects 0..2
        0,    0,    0,    0,   0,   0,   1,   1,     // trailer: offset size 1, ref size 1
        0,    0,    0,    0,   0,   0,   0,   3,     // 3 objects
        0,    0,    0,    0,   0,   0,   0,   0,     // top object 0
        0,    0,    0,    0,   0,   0,   0,   0x0F,  // offset table at 15
    };
    // The view takes the full array size so the zero bytes in the trailer stay part of the input.
    auto value = parse(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    ASSERT_TRUE(value.has_value());
    ASSERT_NE(value->dictionary(), nullptr);
    EXPECT_EQ(value->dictionary()->at("a"), Value("b"));
}

TEST(PropertyList, NotAPropertyListIsAClearError) {
    // Empty input, JSON, truncated XML, and a binary header followed by junk must each be
    // rejected.
    for (std::string_view bad :
         {std::string_view(""), std::string_view("{\"json\": true}"),
          std::string_view("<plist><dict><key>a</key>"), std::string_view("bplist00garbage")}) {
        ErrorRecord error;
        EXPECT_FALSE(parse(bad, &error).has_value()) << bad;
        // Every failure names the property-list domain and carries a non-empty description.
        EXPECT_EQ(error.domain, kErrorDomain);
        EXPECT_FALSE(error.description.empty());
    }
}

TEST(PropertyList, TextFormsMatchFormatting) {
    EXPECT_EQ(Value("x").text(), "x");
    EXPECT_EQ(Value(std::int64_t{86400}).text(), "86400");
    EXPECT_EQ(Value(std::int64_t{-3}).text(), "-3");
    EXPECT_EQ(Value(1.5).text(), "1.5");
    // 0.1 must print as "0.1", so reals use their shortest form rather than full-precision digits.
    EXPECT_EQ(Value(0.1).text(), "0.1");
    // A boolean true renders as "1".
    EXPECT_EQ(Value(true).text(), "1");
}

TEST(PropertyList, MissingFileNamesItsPath) {
    ErrorRecord error;
    // The path does not exist, so the read fails and the error's "path" detail must name it.
    EXPECT_FALSE(readFile("/nonexistent/settings.plist", &error).has_value());
    EXPECT_EQ(error.detail("path"), "/nonexistent/settings.plist");
}

}  // namespace
}  // namespace plastinka::plist
