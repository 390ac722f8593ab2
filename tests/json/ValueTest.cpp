/*
 * Tests the Value type that parsed JSON becomes. They check that null, false and an absent member
 * stay distinct, how each number kind answers integerValue, numberText and textForm, and that
 * numbers of different kinds compare equal by value. They also check that copies share a record
 * through sameAs and that strings outlive the answer they came from. Further tests cover
 * dictionary lookup with many keys and a duplicate key, DictionaryBuilder, withMember, and the key
 * order and escaping of toTypedText.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/KtJsonParser.h"
#include "json/TypedText.h"
#include "json/Value.h"

namespace plastinka::json {
namespace {

TEST(Value, NullBooleanAndAbsentAreDistinct) {
    Value record = *parse("{\"a\":null,\"b\":false}");
    ASSERT_NE(record.find("a"), nullptr);
    EXPECT_TRUE(record.find("a")->isNull());
    EXPECT_EQ(record.find("missing"), nullptr);
    EXPECT_FALSE(record.get("missing").has_value());
    EXPECT_TRUE(record.find("b")->isBoolean());
    // false gives integer 0 and true gives 1, and true's textForm is "1", yet the last check shows
    // a boolean still never equals int32 1.
    EXPECT_EQ(record.find("b")->integerValue(), 0);
    EXPECT_EQ(Value::boolean(true).integerValue(), 1);
    EXPECT_EQ(Value::boolean(true).textForm(), "1");
    EXPECT_EQ(Value().textForm(), "<null>");
    EXPECT_FALSE(Value::boolean(true) == Value::int32(1));
}

struct NumberCase {
    Value value;
    std::int64_t integer;
    std::string text;
};

// integerValue truncates toward zero (2.75 gives 2, -2.75 gives -2) and clamps to the int64
// maximum for uint64 max, 1e300 and 1e30. Decimals keep their own text except that a leading + and
// leading zeros are dropped and a bare ".5" gains a 0, so "+007.50" reads back as "7.50".
TEST(Value, EveryNumberKindAnswersIntegerAndText) {
    const NumberCase cases[] = {
        {Value::int32(-7), -7, "-7"},
        {Value::uint64(18446744073709551615ull), 9223372036854775807, "18446744073709551615"},
        {Value::int64(-3000000000), -3000000000, "-3000000000"},
        {Value::real(2.75), 2, "2.75"},
        {Value::real(-2.75), -2, "-2.75"},
        {Value::real(1e300), 9223372036854775807, "1e+300"},
        {*Value::decimal("1.23456"), 1, "1.23456"},
        {*Value::decimal("-123456789012.9"), -123456789012, "-123456789012.9"},
        {*Value::decimal("15e-1"), 1, "15e-1"},
        {*Value::decimal("1e30"), 9223372036854775807, "1e30"},
        {*Value::decimal("+007.50"), 7, "7.50"},
        {*Value::decimal(".5"), 0, "0.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.integerValue(), c.integer) << c.text;
        EXPECT_EQ(c.value.numberText(), c.text);
        EXPECT_EQ(c.value.textForm(), c.text);
    }
    // decimal returns nothing for text that is not a number: a second point, an exponent with no
    // digits before it, or a lone sign.
    EXPECT_FALSE(Value::decimal("1.2.3"));
    EXPECT_FALSE(Value::decimal("e5"));
    EXPECT_FALSE(Value::decimal("-"));
    EXPECT_DOUBLE_EQ(Value::decimal("1.25e2")->doubleValue(), 125.0);
}

// Integer members, including one beyond 32 bits, print as plain digits with no fractional part.
TEST(Value, AidTextIsItsDigits) {
    Value track = *parse("{\"aid\":456239017,\"owner_id\":-1,\"big\":1234567890123}");
    EXPECT_EQ(track.find("aid")->textForm(), "456239017");
    EXPECT_EQ(track.find("owner_id")->textForm(), "-1");
    EXPECT_EQ(track.find("big")->textForm(), "1234567890123");
    EXPECT_EQ(track.find("big")->integerValue(), 1234567890123);
}

// Equality compares numeric value across kinds, so 1.50 equals 15e-1 and the double 0.1 equals the
// decimal 0.1, while -1 never equals the uint64 maximum.
TEST(Value, NumbersCompareByValue) {
    EXPECT_EQ(Value::int32(5), Value::uint64(5));
    EXPECT_EQ(Value::int64(-5), Value::int32(-5));
    EXPECT_EQ(Value::int32(5), *Value::decimal("5.0"));
    EXPECT_EQ(*Value::decimal("1.50"), *Value::decimal("15e-1"));
    EXPECT_EQ(Value::real(0.1), *Value::decimal("0.1"));
    EXPECT_FALSE(Value::int32(-1) == Value::uint64(18446744073709551615ull));
    EXPECT_FALSE(Value::real(0.5) == Value::int32(0));
}

// sameAs tests identity, not equality. A copy or a list entry is the same record and survives the
// answer being cleared. A freshly built dictionary is not the same record, though == holds
// whatever the member order.
TEST(Value, CopiesShareTheRecord) {
    Value answer = *parse("{\"response\":[{\"aid\":1,\"title\":\"a long enough title\"}]}");
    Value record = answer.find("response")->asList()[0];
    Value inOtherList = Value::list(std::vector<Value>{record});
    EXPECT_TRUE(inOtherList.asList()[0].sameAs(record));
    // The record outlives the answer it came from.
    answer = Value();
    EXPECT_EQ(inOtherList.asList()[0].find("title")->asString(), "a long enough title");
    Value copy = record;
    EXPECT_TRUE(copy.sameAs(record));
    EXPECT_FALSE(Value::dictionary(
                     {{"aid", Value::int32(1)}, {"title", Value::string("a long enough title")}})
                     .sameAs(record));
    EXPECT_EQ(Value::dictionary(
                  {{"title", Value::string("a long enough title")}, {"aid", Value::int32(1)}}),
              record);
}

// Strings on both sides of fourteen bytes stay readable after the parsed answer is released. url
// is copied into a std::string, so its check does not depend on this.
TEST(Value, StringsTakenFromARecordOutliveIt) {
    std::string url;
    Value title, kept;
    {
        Value answer = *parse(
            "[{\"title\":\"a title longer than fourteen\",\"url\":\"http:\\/\\/h\\/a.mp3\"},"
            "\"a string in the list itself\"]");
        title = *answer.asList()[0].find("title");
        kept = answer.asList()[1];
        url = std::string(answer.asList()[0].find("url")->asString());
        // A list made of strings of another list holds them by reference.
        Value copy = Value::list(answer.asList());
        answer = Value();
        EXPECT_EQ(copy.asList()[1].asString(), "a string in the list itself");
    }
    EXPECT_EQ(title.asString(), "a title longer than fourteen");
    EXPECT_EQ(kept.asString(), "a string in the list itself");
    EXPECT_EQ(url, "http://h/a.mp3");
    EXPECT_EQ(title, Value::string("a title longer than fourteen"));
}

TEST(Value, StringsOfEveryLength) {
    // Lengths 13, 14 and 15 are tried on both sides of a possible boundary. A string equals a
    // fresh one of the same bytes.
    for (std::size_t n : {0, 1, 13, 14, 15, 100}) {
        std::string text(n, 'x');
        Value v = Value::string(text);
        EXPECT_EQ(v.asString(), text);
        EXPECT_EQ(Value::string(text), v);
    }
    // An embedded zero byte is kept in the length, and asString on a non-string gives an empty
    // view rather than failing.
    EXPECT_EQ(Value::string(std::string("a\0b", 3)).asString().size(), 3u);
    EXPECT_TRUE(Value::int32(1).asString().empty());
}

TEST(Value, LargeDictionariesFindEveryKeyAndKeepTheLastDuplicate) {
    std::string text = "{";
    for (int i = 0; i < 100; ++i) {
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    text += "\"key7\":\"last\",\"a very long key that is not inline\":1}";
    Value dictionary = *parse(text);
    // 101 rather than 102 because the repeated key7 replaces its earlier entry. Its value is now a
    // string, so it is left out of the integer check.
    EXPECT_EQ(dictionary.size(), 101u);
    for (int i = 0; i < 100; ++i) {
        const Value* v = dictionary.find("key" + std::to_string(i));
        ASSERT_NE(v, nullptr) << i;
        if (i != 7) {
            EXPECT_EQ(v->integerValue(), i);
        }
    }
    EXPECT_EQ(dictionary.find("key7")->asString(), "last");
    EXPECT_NE(dictionary.find("a very long key that is not inline"), nullptr);
    EXPECT_EQ(dictionary.find("key100"), nullptr);
}

// set on an existing key replaces the value in place, and withMember returns a new dictionary and
// leaves the original untouched. integer picks Int32 when the value fits and Int64 for 2^40.
TEST(Value, BuildersAndEditing) {
    DictionaryBuilder builder;
    builder.set("aid", Value::int32(3)).set("url", Value::string("u")).set("aid", Value::int32(4));
    Value record = builder.build();
    EXPECT_EQ(toTypedText(record), "{\"aid\":int32(4),\"url\":\"u\"}");
    Value changed = withMember(record, "title", Value::string("t"));
    EXPECT_EQ(toTypedText(changed), "{\"aid\":int32(4),\"title\":\"t\",\"url\":\"u\"}");
    EXPECT_EQ(toTypedText(record), "{\"aid\":int32(4),\"url\":\"u\"}");
    EXPECT_EQ(Value::integer(5).numberKind(), NumberKind::Int32);
    EXPECT_EQ(Value::integer(1LL << 40).numberKind(), NumberKind::Int64);
}

// Keys are sorted by raw bytes, so "B" comes before "a", and the multibyte key sorts after "z".
TEST(TypedText, KeysSortedByBytesAndControlsEscaped) {
    Value v = *parse("{\"b\":[\"\\u001f\\\"\\\\\"],\"a\":{\"я\":1,\"z\":2},\"B\":1.5}");
    EXPECT_EQ(
        toTypedText(v),
        "{\"B\":double(1.5),\"a\":{\"z\":int32(2),\"я\":int32(1)},\"b\":[\"\\u001f\\\"\\\\\"]}");
}

}  // namespace
}  // namespace plastinka::json
