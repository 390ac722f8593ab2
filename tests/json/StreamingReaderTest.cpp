/*
 * Table-driven tests pin the exact output of KtJsonParser. Each Case runs through readStreaming,
 * which gives either the typed text of the parsed value or "error: " plus the parser's message,
 * and that string must match the expected one exactly. The table covers top-level rules, grammar
 * errors named by token and state, the number kind chosen from the token, literals, string escapes
 * and UTF-8 checks, and the 512-level depth limit. Separate tests cover null versus empty input,
 * the ErrorRecord that parse fills, a lowered depth limit on a reused reader, and parsing on four
 * threads at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "json/KtJsonParser.h"
#include "json/TypedText.h"

namespace plastinka::json {
namespace {

// The name becomes the generated test's name, so each row needs a unique name made only of
// letters, digits and underscores.
struct Case {
    const char* name;
    // Held as std::string rather than a C string, so rows built with an explicit length can carry
    // a zero byte into the parser.
    std::string input;
    // Typed text of the value, or "error: " and the reader's error text.
    std::string expected;
};

// On success it also checks that the parser left its error text empty, so a value returned
// alongside a stale message still fails the row.
std::string readStreaming(const std::string& input) {
    KtJsonParser parser;
    auto value = parser.objectWithData(input);
    if (!value) return "error: " + parser.error();
    EXPECT_TRUE(parser.error().empty());
    return toTypedText(*value);
}

// Gives depth opens followed by depth closes, for example nested(2, "[", "]") is "[[]]". With
// "{\"k\":" the innermost key has no value, yet the row still expects the depth error, so the
// limit is hit before the missing value is seen.
std::string nested(int depth, const char* open, const char* close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

class StreamingReader : public testing::TestWithParam<Case> {};

TEST_P(StreamingReader, ReadsOrFailsWithItsText) {
    // Streams the input into the failure message so a failing row shows what it fed in.
    EXPECT_EQ(readStreaming(GetParam().input), GetParam().expected) << GetParam().input;
}

// Error wording and byte offsets are part of what is checked, so any change to the parser's
// messages must be matched here. The number rows fix the chosen kind: integers that fit 32 bits
// are int32, ten or eleven characters beyond that are int64, and twelve digits become decimal.
// Reals of up to six characters are double, and seven or more, or 1e999, become decimal. Only the
// first complete top-level value is read, and a zero byte ends the input.
const Case kCases[] = {
    // Containers and the top level.
    {"EmptyList", "[]", "[]"},
    {"EmptyDictionary", "{}", "{}"},
    {"Whitespace", " \t\r\n\v\f[ 1 , 2 ]", "[int32(1),int32(2)]"},
    {"NumberAtTop", "5", "error: Token 'number' not expected before outer-most array or object"},
    {"NumberAtTopSpaced", "42 ",
     "error: Token 'number' not expected before outer-most array or object"},
    {"StringAtTop", "\"a\"",
     "error: Token 'string' not expected before outer-most array or object"},
    {"TrueAtTop", "true", "error: Token 'boolean' not expected before outer-most array or object"},
    {"NullAtTop", "null", "error: Token 'null' not expected before outer-most array or object"},
    {"TextAfterValueIgnored", "{\"a\":1} trailing [garbage", "{\"a\":int32(1)}"},
    {"SecondValueIgnored", "[1][2", "[int32(1)]"},
    {"MissingClose", "{\"a\":1", "error: Didn't find full object before EOF"},
    {"Empty", "", "error: Didn't find full object before EOF"},
    {"OnlySpace", "   ", "error: Didn't find full object before EOF"},
    {"ZeroByteEndsInput", std::string("[1,\0 2]", 7), "error: Didn't find full object before EOF"},
    {"DuplicateKeyLastWins", "{\"a\":1,\"b\":0,\"a\":2}", "{\"a\":int32(2),\"b\":int32(0)}"},
    {"Literals", "[true,false,null]", "[true,false,null]"},
    {"Nested", "{\"r\":[{\"x\":[]},{}]}", "{\"r\":[{\"x\":[]},{}]}"},
    // Grammar errors name the token and the state.
    {"TrailingComma", "[1,]", "error: Token 'end of array' not expected as array value"},
    {"TrailingCommaObject", "{\"a\":1,}",
     "error: Token 'end of object' not expected in place of object key"},
    {"MissingComma", "[1 2]", "error: Token 'number' not expected after array value"},
    {"MissingColon", "{\"a\" 1}", "error: Token 'number' not expected after object key"},
    {"NumberKey", "{1:2}", "error: Token 'number' not expected at beginning of object"},
    {"MissingValue", "{\"a\":}", "error: Token 'end of object' not expected as object value"},
    {"ColonInArray", "[1:2]", "error: Token 'key-value separator' not expected after array value"},
    {"WrongClose", "[1}", "error: Token 'end of object' not expected after array value"},
    {"ObjectWrongClose", "{\"a\":1]",
     "error: Token 'end of array' not expected after object value"},
    {"LeadingComma", "[,1]", "error: Token 'value separator' not expected at array start"},
    {"ClosingAtTop", "]",
     "error: Token 'end of array' not expected before outer-most array or object"},
    // Numbers: kind by token length.
    {"Double", "[1.5]", "[double(1.5)]"},
    {"ShortReal", "[-1.5e3]", "[double(-1500)]"},
    {"SevenCharacterReal", "[1.23456]", "[decimal(1.23456)]"},
    {"LongReal", "[3.141592653589793]", "[decimal(3.141592653589793)]"},
    {"Int32Min", "[-2147483648]", "[int32(-2147483648)]"},
    {"Int32Max", "[2147483647]", "[int32(2147483647)]"},
    {"TenDigitsBeyond32Bits", "[3000000000]", "[int64(3000000000)]"},
    {"ElevenCharactersBeyond32Bits", "[-9999999999]", "[int64(-9999999999)]"},
    {"TwelveDigits", "[123456789012]", "[decimal(123456789012)]"},
    {"HugeShortReal", "[1e999]", "[decimal(1e999)]"},
    {"Zero", "[0,-0,0.0]", "[int32(0),int32(0),double(0)]"},
    {"LeadingZero", "[01]", "error: Leading zero is illegal in number at offset 1"},
    {"LeadingZeroNegative", "[ -01]", "error: Leading zero is illegal in number at offset 2"},
    {"LoneMinus", "[-]", "error: No digits after initial minus"},
    {"MinusLetter", "[-a]", "error: No digits after initial minus"},
    {"LeadingPlus", "[+1]", "error: Leading + is illegal in numbers at offset 1"},
    {"NoFractionDigits", "[1.]", "error: No digits after decimal point at offset 1"},
    {"NoExponentDigits", "[ 1e+]", "error: No digits after exponent mark at offset 2"},
    {"NumberCutOff", "[12", "error: Didn't find full object before EOF"},
    // Literals.
    {"BadLiteral", "[trux]", "error: Expected 'true' but found 'trux'."},
    {"BadFalse", "[folse]", "error: Expected 'false' but found 'folse'."},
    {"BadNull", "[nil, 1]", "error: Expected 'null' but found 'nil,'."},
    {"LiteralCutOff", "[tr", "error: Didn't find full object before EOF"},
    {"UnknownCharacter", "[@]", "error: Unrecognised leading character at offset 1"},
    {"SingleQuotes", "['a']", "error: Unrecognised leading character at offset 1"},
    // Strings.
    {"SurrogatePair", "[\"\\ud83d\\ude00\"]", "[\"\xF0\x9F\x98\x80\"]"},
    {"LoneLowSurrogate", "[\"\\uDE00\"]", "error: Invalid high character in surrogate pair"},
    {"HighWithoutLow", "[\"\\uD83D x\"]", "error: Missing low character in surrogate pair"},
    {"HighWithBadLow", "[\"\\uD83D\\u0041\"]", "error: Invalid low surrogate char"},
    {"BrokenEscape", "[\"ab\\q\"]",
     "error: Broken escape character at index 4 in token starting at offset 1"},
    {"MissingHexQuad", "[\"\\u12G4\"]", "error: Missing hex quad"},
    {"RawTab", "[\"a\tb\"]", "error: Unescaped control char 0x09"},
    {"RawZero", std::string("[\"a\0\"]", 6), "error: Unescaped control char 0x00"},
    {"Escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\"]",
     "[\"\\\"\\\\/\\u0008\\u000c\\u000a\\u000d\\u0009A\xC3\xA9\"]"},
    {"EscapedSlashUrl", "{\"url\":\"http:\\/\\/cs1.example\\/p\\/a.mp3\"}",
     "{\"url\":\"http://cs1.example/p/a.mp3\"}"},
    {"CyrillicRaw", "[\"Кино — Группа крови\"]", "[\"Кино — Группа крови\"]"},
    {"StringCutOff", "[\"abc", "error: Didn't find full object before EOF"},
    {"InvalidUtf8", "[\"a\xFF\"]",
     "error: Invalid UTF-8 byte 0xFF at offset 3 in string starting at offset 1"},
    {"OverlongUtf8", "[\"\xC0\xAF\"]",
     "error: Invalid UTF-8 byte 0xC0 at offset 2 in string starting at offset 1"},
    {"EncodedSurrogateUtf8", "[\"\xED\xA0\x80\"]",
     "error: Invalid UTF-8 byte 0xED at offset 2 in string starting at offset 1"},
    {"TruncatedUtf8", "[\"\xD0\"]",
     "error: Invalid UTF-8 byte 0xD0 at offset 2 in string starting at offset 1"},
    {"InvalidUtf8InKey", "{\"\x80\":1}",
     "error: Invalid UTF-8 byte 0x80 at offset 2 in string starting at offset 1"},
    // Depth.
    {"Depth512", nested(512, "[", "]"), nested(512, "[", "]")},
    {"Depth513", nested(513, "[", "]"), "error: Parser exceeded max depth of 512"},
    {"Depth513Objects", nested(513, "{\"k\":", "}"), "error: Parser exceeded max depth of 512"},
    {"VeryDeep", std::string(200000, '['), "error: Parser exceeded max depth of 512"},
};

// Uses each row's name as the test name instead of a numeric index.
INSTANTIATE_TEST_SUITE_P(Cases, StreamingReader, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A null pointer and a pointer to an empty string give different messages, so a caller can tell
// absent input from input that ended too soon.
TEST(StreamingReaderFront, MissingInputIsNotEmptyInput) {
    KtJsonParser parser;
    EXPECT_FALSE(parser.objectWithData(static_cast<const std::string*>(nullptr)));
    EXPECT_EQ(parser.error(), "Input was 'nil'");
    std::string empty;
    EXPECT_FALSE(parser.objectWithData(&empty));
    EXPECT_EQ(parser.error(), "Didn't find full object before EOF");
}

// parse fills the record with the fixed domain, code 0 and the same text as error(). On success it
// leaves the record alone, which is why code stays 7.
TEST(StreamingReaderFront, ErrorRecordCarriesTheText) {
    ErrorRecord error;
    EXPECT_FALSE(parse("[1,]", &error));
    EXPECT_EQ(error.domain, "org.felderan.json.parser.ErrorDomain");
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.description, "Token 'end of array' not expected as array value");

    ErrorRecord untouched{"x", 7, "y", {}};
    EXPECT_TRUE(parse("[1]", &untouched));
    EXPECT_EQ(untouched.code, 7);
}

// With a limit of 2, "[{}]" is two levels and passes, while "[[{}]]" is three and fails.
TEST(StreamingReaderFront, MaxDepthCanBeLowered) {
    KtJsonParser parser;
    parser.setMaxDepth(2);
    EXPECT_TRUE(parser.objectWithString("[{}]"));
    EXPECT_FALSE(parser.objectWithString("[[{}]]"));
    EXPECT_EQ(parser.error(), "Parser exceeded max depth of 2");
    // A reused reader keeps nothing of the previous input.
    EXPECT_EQ(toTypedText(*parser.objectWithString("{\"k\":[]}")), "{\"k\":[]}");
    // A successful read clears the error left by the failed one before it.
    EXPECT_TRUE(parser.error().empty());
}

// Four threads each parse the same 200-track answer twenty times through the free parse function.
// Each thread writes only its own slot of good, so no locking is needed, and every slot must reach
// 20.
TEST(StreamingReaderFront, ReadersOnManyThreadsAtOnce) {
    std::string answer = "{\"response\":[";
    for (int i = 0; i < 200; ++i) {
        if (i) answer += ",";
        answer += "{\"aid\":" + std::to_string(456000000 + i) +
                  ",\"artist\":\"Сплин\",\"title\":\"Выхода нет\",\"url\":\"http:\\/\\/x\\/" +
                  std::to_string(i) + ".mp3\"}";
    }
    answer += "]}";
    // The reference text is computed once before the threads start and is only read by them.
    auto expected = toTypedText(*parse(answer));
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k) good[t] += toTypedText(*parse(answer)) == expected;
        });
    }
    for (auto& thread : threads) thread.join();
    for (int g : good) EXPECT_EQ(g, 20);
}

}  // namespace
}  // namespace plastinka::json
