/*
 * Table tests for json::deserialize. Each case's input is read and turned into one string, either
 * the value's typed text or the error's code, domain, description and location, and compared with
 * the expected string. The cases show the reader's lenient rules, its error records, its input
 * encodings and its depth limit. Separate tests check the line, column and snippet details and the
 * JSONDeserializer options for null input, strict escapes, a null placeholder, a fallback encoding
 * and a required top-level kind.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/JSONDeserializer.h"
#include "json/TypedText.h"

namespace plastinka::json {
namespace {

struct Case {
    const char* name;
    std::string input;
    // Typed text of the value, or "error CODE DOMAIN: DESCRIPTION @LOCATION".
    std::string expected;
};

// For the Empty case the description and location are both empty, giving "error -11
// JSONDeserializerErrorDomain:  @" with two spaces.
std::string readScanning(const std::string& input) {
    ErrorRecord error;
    auto value = deserialize(input, &error);
    if (!value) {
        return "error " + std::to_string(error.code) + " " + error.domain + ": " +
               error.description + " @" + error.detail("location");
    }
    return toTypedText(*value);
}

// The same number of brackets opened then closed, e.g. nested(3) is "[[[]]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each ASCII byte gets one zero byte before it (big-endian) or after it (little-endian), e.g. "["
// becomes "\0[" or "[\0"; this is only right for ASCII input.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        if (bigEndian) out += '\0';
        out += c;
        if (!bigEndian) out += '\0';
    }
    return out;
}

// Like utf16 but with three zero bytes, so each character takes four bytes.
std::string utf32(const std::string& ascii, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        if (bigEndian) out += std::string(3, '\0');
        out += c;
        if (!bigEndian) out += std::string(3, '\0');
    }
    return out;
}

const std::string kScanner = "JSONScannerErrorDomain";

class ScanningReader : public testing::TestWithParam<Case> {};

TEST_P(ScanningReader, ReadsOrFailsWithItsRecord) {
    EXPECT_EQ(readScanning(GetParam().input), GetParam().expected) << GetParam().input;
}

// Notable readings: "1e3" gives uint64(1) because the exponent is dropped, "017" is read as octal
// 15, and numbers out of range clamp to the uint64 maximum or the int64 minimum. A duplicate key
// keeps its last value and text after the first value is ignored. Nesting 512 deep reads, 513
// fails, and 200000 open brackets fail with a record instead of crashing.
const Case kCases[] = {
    // Any value at the top level; trailing commas; text after the value.
    {"TrailingCommaList", "[1,2,]", "[uint64(1),uint64(2)]"},
    {"TrailingCommaObject", "{\"a\":1,}", "{\"a\":uint64(1)}"},
    {"StringAtTop", "\"top\"", "\"top\""},
    {"NumberAtTop", " 7", "uint64(7)"},
    {"LiteralsAtTop", "null", "null"},
    {"TextAfterValue", "[1] [2", "[uint64(1)]"},
    {"Empty", "", "error -11 JSONDeserializerErrorDomain:  @"},
    {"Spaces", " \n\t",
     "error -15 " + kScanner + ": Could not scan object. Character not a valid JSON character. @3"},
    {"DuplicateKey", "{\"a\":1,\"a\":2}", "{\"a\":uint64(2)}"},
    {"Nested", "{ \"a\" : [ {} , [ ] ] }", "{\"a\":[{},[]]}"},
    // Numbers.
    {"Negative", "[-5]", "[int64(-5)]"},
    {"Positive", "[5]", "[uint64(5)]"},
    {"Point", "[5.0]", "[decimal(5.0)]"},
    {"ExponentWithoutPoint", "[1e3]", "[uint64(1)]"},
    {"NegativeExponent", "[1e-3]", "[int64(1)]"},
    {"Octal", "[017]", "[uint64(15)]"},
    {"Big", "[18446744073709551615]", "[uint64(18446744073709551615)]"},
    {"TooBig", "[99999999999999999999]", "[uint64(18446744073709551615)]"},
    {"TooSmall", "[-99999999999999999999]", "[int64(-9223372036854775808)]"},
    {"LongDecimal", "[-0.000123456789012345678901]", "[decimal(-0.000123456789012345678901)]"},
    {"NotANumber", "[1.2.3]",
     "error -202 " + kScanner + ": Could not scan array. Could not scan a value. @0"},
    {"NumberAtTopNotANumber", "-.",
     "error -401 " + kScanner + ": Could not scan number constant. @0"},
    // Strings.
    {"UnknownEscape", "[\"\\q\"]", "[\"q\"]"},
    {"Escapes", "[\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"]",
     "[\"\\\"/\\\\\\u0008\\u000c\\u000a\\u000d\\u0009\"]"},
    {"RawControlCharacters", "[\"a\tb\x01\"]", "[\"a\\u0009b\\u0001\"]"},
    {"Unicode", "[\"\\u041a\\u0438\\u043D\\u043e\"]", "[\"Кино\"]"},
    {"SurrogatePair", "[\"\\uD83D\\uDE00\"]", "[\"\xF0\x9F\x98\x80\"]"},
    {"NullCharacter", "[\"a\\u0000b\"]", std::string("[\"a\\u0000b\"]")},
    {"BadHex", "\"\\u12x4\"",
     "error -302 " + kScanner +
         ": Could not scan string constant. Unicode character could not be decoded. @3"},
    {"LoneSurrogate", "\"\\uD83D\"",
     "error -302 " + kScanner +
         ": Could not scan string constant. Unicode character could not be decoded. @7"},
    {"Unterminated", "\"abc",
     "error -304 " + kScanner +
         ": Could not scan string constant. No terminating double quote character. @4"},
    {"UnterminatedAfterEscape", "\"a\\n",
     "error -304 " + kScanner +
         ": Could not scan string constant. No terminating double quote character. @4"},
    // Containers report their own code at their opening bracket.
    {"ValueFails", "[1,@]",
     "error -202 " + kScanner + ": Could not scan array. Could not scan a value. @0"},
    {"LiteralMismatchInList", "[tru]",
     "error -203 " + kScanner + ": Could not scan array. Value is NULL. @0"},
    {"ListNotTerminated", "  [1 2]",
     "error -204 " + kScanner +
         ": Could not scan array. Array not terminated by a ']' character. @2"},
    {"ListCutOff", "[1",
     "error -204 " + kScanner +
         ": Could not scan array. Array not terminated by a ']' character. @0"},
    {"ListOpen", "[",
     "error -202 " + kScanner + ": Could not scan array. Could not scan a value. @0"},
    {"KeyNotString", "{1:2}",
     "error -102 " + kScanner + ": Could not scan dictionary. Failed to scan a key. @0"},
    {"NoColon", "{\"a\" 1}",
     "error -103 " + kScanner +
         ": Could not scan dictionary. Key was not terminated with a ':' character. @0"},
    {"NoValue", "{\"a\":}",
     "error -104 " + kScanner + ": Could not scan dictionary. Failed to scan a value. @0"},
    {"LiteralMismatchInObject", "{\"a\":nul}",
     "error -105 " + kScanner + ": Could not scan dictionary close delimiter. @0"},
    {"NoDelimiter", "{\"a\":1 \"b\":2}",
     "error -105 " + kScanner + ": Could not scan dictionary close delimiter. @0"},
    {"ObjectOpen", "{",
     "error -106 " + kScanner +
         ": Could not scan dictionary. Dictionary not terminated by a '}' character. @0"},
    {"ObjectCutAfterComma", "{\"a\":1,",
     "error -106 " + kScanner +
         ": Could not scan dictionary. Dictionary not terminated by a '}' character. @0"},
    {"InnerFailureReportsOuter", "[[1],{\"a\":[}]",
     "error -202 " + kScanner + ": Could not scan array. Could not scan a value. @0"},
    {"BadCharacter", "@",
     "error -15 " + kScanner + ": Could not scan object. Character not a valid JSON character. @0"},
    // Encodings and UTF-8.
    {"Utf16BigEndian", utf16("[\"ok\",1]", true), "[\"ok\",uint64(1)]"},
    {"Utf16LittleEndian", utf16("[\"ok\",1]", false), "[\"ok\",uint64(1)]"},
    {"Utf32BigEndian", utf32("{\"a\":[]}", true), "{\"a\":[]}"},
    {"Utf32LittleEndian", utf32("{\"a\":[]}", false), "{\"a\":[]}"},
    {"ByteOrderMark", "\xEF\xBB\xBF[1]", "[uint64(1)]"},
    {"InvalidUtf8", "[\"a\xFF\"]",
     "error -12 " + kScanner + ": Could not scan data. Data wasn't encoded properly? @0"},
    {"InvalidUtf8OutsideStrings", "[1]\xC3",
     "error -12 " + kScanner + ": Could not scan data. Data wasn't encoded properly? @0"},
    {"OddUtf16", utf16("[1]", false) + "x",
     "error -12 " + kScanner + ": Could not scan data. Data wasn't encoded properly? @0"},
    // Depth.
    {"Depth512", nested(512), nested(512)},
    {"VeryDeepDoesNotExhaustTheStack", std::string(200000, '['),
     "error -202 " + kScanner + ": Could not scan array. Could not scan a value. @0"},
    {"Depth513", nested(513),
     "error -202 " + kScanner + ": Could not scan array. Could not scan a value. @0"},
    {"Depth513Objects",
     [] {
         // 513 objects, each opening "{\"a\":", with 1 as the innermost value and no closing
         // braces; the outermost dictionary reports the failure as its own value failing.
         std::string s;
         for (int i = 0; i < 513; ++i) s += "{\"a\":";
         return s + "1";
     }(),
     "error -104 " + kScanner + ": Could not scan dictionary. Failed to scan a value. @0"},
};

// Each case's name becomes its test name, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ScanningReader, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanningReaderRecords, LocationKeysPointAtTheFailure) {
    ErrorRecord error;
    // A failure on a later line reports its line and column.
    EXPECT_FALSE(deserialize("\n\r\n  \"abc", &error));
    EXPECT_EQ(error.code, -304);
    EXPECT_EQ(error.detail("line"), "3");
    EXPECT_EQ(error.detail("character"), "6");
    EXPECT_EQ(error.detail("location"), "9");
    EXPECT_EQ(error.detail("snippet"), "\n\r\n  \"abc!HERE>!");

    // The list fails at its opening bracket, location 0, so the snippet is only the mark followed
    // by the next 20 bytes: the opening bracket, the quote and 18 x's.
    std::string longText = "[\"" + std::string(30, 'x') + "\", @" + std::string(30, 'y') + "]";
    EXPECT_FALSE(deserialize(longText, &error));
    EXPECT_EQ(error.detail("location"), "0");
    EXPECT_EQ(error.detail("snippet"), "!HERE>![\"" + std::string(18, 'x'));
}

TEST(ScanningReaderRecords, SnippetKeepsWholeCharacters) {
    ErrorRecord error;
    // The 20 bytes before the end start inside the second letter, which is
    // left out.
    EXPECT_FALSE(deserialize("\"аааааааааааy", &error));
    EXPECT_EQ(error.detail("location"), "24");
    EXPECT_EQ(error.detail("snippet"), "аааааааааy!HERE>!");
}

TEST(ScanningReaderRecords, TopLevelLiteralMismatchGivesNoRecord) {
    ErrorRecord error{"untouched", 1, "", {}};
    // A bare mismatched literal at the top level fails without writing the record at all, so the
    // domain keeps its prior value.
    EXPECT_FALSE(deserialize("tru", &error));
    EXPECT_EQ(error.domain, "untouched");
}

TEST(ScanningReaderOptions, MissingInputStrictEscapesAndNullObject) {
    JSONDeserializer reader;
    ErrorRecord error;
    // A null input pointer gets the same -11 record as empty text, with an empty description and
    // no details.
    EXPECT_FALSE(reader.deserialize(static_cast<const std::string*>(nullptr), &error));
    EXPECT_EQ(error.code, -11);
    EXPECT_EQ(error.domain, "JSONDeserializerErrorDomain");
    EXPECT_TRUE(error.description.empty());
    EXPECT_TRUE(error.userInfo.empty());

    JSONDeserializer strict;
    // With strict escape codes, \q is refused, whereas the default reader turns it into q as in
    // the UnknownEscape case.
    strict.scanner().strictEscapeCodes = true;
    EXPECT_FALSE(strict.deserialize("[\"\\q\"]", &error));
    EXPECT_EQ(error.code, -202);  // the list reports the string's failure as its own

    JSONDeserializer placeholder;
    // Every JSON null is read as the given placeholder value instead.
    placeholder.nullObject = Value::string("<none>");
    EXPECT_EQ(toTypedText(*placeholder.deserialize("[null]")), "[\"<none>\"]");
}

TEST(ScanningReaderOptions, FallbackEncoding) {
    JSONDeserializer reader;
    std::string latin1 = "[\"caf\xE9\"]";
    // A lone 0xE9 byte is not valid UTF-8, so the default reader refuses it, while the Latin-1
    // fallback reads it as é.
    EXPECT_FALSE(reader.deserialize(latin1));
    reader.allowedEncoding = TextEncoding::Latin1;
    EXPECT_EQ(toTypedText(*reader.deserialize(latin1)), "[\"café\"]");
}

TEST(ScanningReaderOptions, TopLevelKindRequired) {
    JSONDeserializer reader;
    ErrorRecord error;
    // Leading spaces are allowed; the wrong top-level kind fails with -101 for a dictionary and
    // -201 for an array.
    EXPECT_TRUE(reader.deserializeAsDictionary(" {\"a\":[]}"));
    EXPECT_FALSE(reader.deserializeAsDictionary("[1]", &error));
    EXPECT_EQ(error.code, -101);
    EXPECT_TRUE(reader.deserializeAsArray("[1]"));
    EXPECT_FALSE(reader.deserializeAsArray("{}", &error));
    EXPECT_EQ(error.code, -201);
}

}  // namespace
}  // namespace plastinka::json
