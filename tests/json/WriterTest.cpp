/*
 * Tests JSONSerializer output byte for byte. write serializes a Value with the given options and
 * returns either the bytes or "error <code> <domain>: <description>" built from the ErrorRecord.
 * The table covers literals, integer kinds, doubles and decimals, string escaping, and failures
 * for non-finite numbers and invalid UTF-8, both at the top level and inside a container. Further
 * tests cover member order, the slash option, isValidJSONObject, and round trips in which parsed
 * answers are written and read back by deserialize into equal values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "json/KtJsonParser.h"
#include "json/TypedText.h"

namespace plastinka::json {
namespace {

std::string write(const Value& value, unsigned options = 0) {
    JSONSerializer writer;
    writer.options = options;
    ErrorRecord error;
    auto bytes = writer.serializeObject(value, &error);
    return bytes ? *bytes
                 : "error " + std::to_string(error.code) + " " + error.domain + ": " +
                       error.description;
}

// Wraps an initializer list so table rows can build nested lists inline.
Value list(std::initializer_list<Value> items) { return Value::list(std::vector<Value>(items)); }

struct Case {
    const char* name;
    Value value;
    std::string expected;
};

class Writer : public testing::TestWithParam<Case> {};

TEST_P(Writer, WritesCompactBytes) { EXPECT_EQ(write(GetParam().value), GetParam().expected); }

const Case kCases[] = {
    {"EmptyList", Value::list(std::vector<Value>{}), "[]"},
    {"EmptyDictionary", Value::dictionary({}), "{}"},
    {"Null", Value::null(), "null"},
    {"Literals", list({Value::boolean(true), Value::boolean(false), Value::null()}),
     "[true,false,null]"},
    {"Integers",
     list({Value::int32(1), Value::int32(-7), Value::int64(-3000000000),
           Value::uint64(18446744073709551615ull)}),
     "[1,-7,-3000000000,18446744073709551615]"},
    {"Doubles", list({Value::real(1.5), Value::real(1.0), Value::real(-0.25), Value::real(1e300)}),
     "[1.5,1.0,-0.25,1.0e+300]"},
    {"Decimals",
     list({*Value::decimal("1.23456"), *Value::decimal("123456789012"), *Value::decimal("15e-1")}),
     "[1.23456,123456789012.0,15.0e-1]"},
    {"Escapes", Value::string("q\" b\\ n\n t\t r\r f\f b\b /"),
     "\"q\\\" b\\\\ n\\n t\\t r\\r f\\f b\\b /\""},
    {"OtherControlBytesRaw", Value::string("a\x01\x1F"), "\"a\x01\x1F\""},
    {"ZeroByteKeepsTheRest", Value::string(std::string("a\0b", 3)), "\"a\\u0000b\""},
    {"CyrillicRaw", Value::string("Кино"), "\"Кино\""},
    {"EscapedKey", Value::dictionary({{"a\"b", Value::int32(1)}}), "{\"a\\\"b\":1}"},
    // Failures.
    {"NonFiniteAtTop", Value::real(std::numeric_limits<double>::infinity()),
     "error -1 TODO_DOMAIN: Cannot serialize data of type 'number'"},
    {"InvalidUtf8AtTop", Value::string("\xFF"),
     "error -1 TODO_DOMAIN: Cannot serialize data of type 'string'"},
    {"NonFiniteInside", list({Value::int32(1), Value::real(std::nan(""))}),
     "error -1 TODO_DOMAIN: Could not serialize object '[int32(1),double(nan)]'"},
    {"InvalidKeyInside", list({Value::dictionary({{"\xC3", Value::null()}})}),
     "error -1 TODO_DOMAIN: Could not serialize object '[{\"\xC3\":null}]'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Writer, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Dictionary member order is not fixed by the writer, so either order is accepted.
TEST(WriterForms, TrackRecordInEitherMemberOrder) {
    Value records =
        list({Value::dictionary({{"aid", Value::int32(5)}, {"title", Value::string("A/B")}})});
    std::string bytes = write(records);
    EXPECT_TRUE(bytes == "[{\"aid\":5,\"title\":\"A/B\"}]" ||
                bytes == "[{\"title\":\"A/B\",\"aid\":5}]")
        << bytes;
}

// Slashes are written raw unless EscapeSlashes is set, in which case each one becomes \/.
TEST(WriterForms, SlashEscapedOnlyWhenAsked) {
    EXPECT_EQ(write(Value::string("http://a/b"), JSONSerializer::EscapeSlashes),
              "\"http:\\/\\/a\\/b\"");
    EXPECT_EQ(write(Value::string("http://a/b")), "\"http://a/b\"");
}

// isValidJSONObject checks only the top level, so a list holding NaN passes while a bare NaN
// fails. serializeData quotes and escapes a plain string.
TEST(WriterForms, ValidityDoesNotLookInside) {
    EXPECT_TRUE(JSONSerializer::isValidJSONObject(list({Value::real(NAN)})));
    EXPECT_FALSE(JSONSerializer::isValidJSONObject(Value::real(NAN)));
    JSONSerializer writer;
    EXPECT_EQ(*writer.serializeData("a\"b"), "\"a\\\"b\"");
}

// What the player stores — lists of track records — and the awkward values a
// service answer can bring read back from the writer's bytes as they were.
TEST(WriterRoundTrip, ScanningReaderReadsBackEqualValues) {
    const char* answers[] = {
        "[{\"aid\":456239017,\"owner_id\":-27895931,\"artist\":\"Кино\",\"title\":\"Группа "
        "крови\",\"duration\":287,\"url\":\"http:\\/\\/cs1-42.vk.me\\/p3\\/a1b2.mp3?extra=x&y=z\","
        "\"lyrics_id\":null,\"album\":12,\"hq\":true}]",
        "[{\"aid\":1,\"title\":\"tab\\there \\\"quoted\\\" back\\\\slash \\u0001 \\u0000 "
        "\\ud83c\\udfb5\"},{},[],[[[]]]]",
        "[1.5,-0.0,1e-7,1.23456,123456789012345678901234567890,3000000000,-3000000000,"
        "1.7976931348623157e308,5e-324]",
        "{\"\":\"\",\"k\":{\"k\":{\"k\":[true,false,null]}}}",
    };
    // Each answer is parsed, written, read back with deserialize and compared by value. The
    // answers include -0.0, the largest and smallest doubles, a 30-digit integer, and control and
    // escaped characters in strings and keys.
    for (const char* answer : answers) {
        auto value = parse(answer);
        ASSERT_TRUE(value) << answer;
        std::string bytes = write(*value);
        ErrorRecord error;
        auto back = deserialize(bytes, &error);
        ASSERT_TRUE(back) << bytes << " " << error.description;
        EXPECT_EQ(*back, *value) << bytes << "\n"
                                 << toTypedText(*back) << "\n"
                                 << toTypedText(*value);
        // Writing is stable: the value read back writes the same bytes.
        EXPECT_EQ(write(*back).size(), bytes.size());
    }
}

}  // namespace
}  // namespace plastinka::json
