/*
 * Checks the pieces the track list is built on, mostly as tables of cases. It covers how
 * TrackRecord reads the keys of one JSON record and compares two records by aid text, and how
 * trackCount and trackAt guard a possibly missing or non-list array. It also covers which aids
 * name a file in the documents folder, how moveObjectFromIndex moves one element, and which
 * neighbours reorderNeighbours picks for a move.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "json/JSONDeserializer.h"
#include "library/MoveArray.h"
#include "library/TrackFile.h"
#include "library/TrackListActions.h"
#include "library/TrackRecord.h"
#include "platform/Files.h"

namespace plastinka {
namespace {

// An unparsable text records a non-fatal failure naming that text and yields a default Value, so
// the remaining cases still run.
json::Value parse(std::string_view text) {
    auto value = json::deserialize(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

// Only a JSON number or string gives aid text; true, null, a missing key or a non-object record
// give none. The string "456" counts as decimal yet has no playable aid, so only a numeric
// whole-number aid plays. A number title 42 reads as "42", while url 5 and owner_id [1] read as
// nothing.
TEST(TrackRecordTest, ReadsEveryKeyOrNoneWhateverTheRecordHolds) {
    struct Case {
        const char* json;
        std::optional<std::string> aid;
        bool decimalAid;
        std::string title;
        std::optional<std::string> url;
        std::optional<std::string> owner;
        // Only an aid that is a whole number is played or added.
        std::optional<std::string> playable = std::nullopt;
    };
    // Columns follow the Case fields in order; playable is omitted where it stays nullopt.
    const Case cases[] = {
        {R"({"aid":123,"owner_id":-5,"title":"T","artist":"A","url":"http://h/1.mp3","album":7})",
         "123", true, "T", "http://h/1.mp3", "-5", "123"},
        {R"({"aid":-7})", "-7", true, "", std::nullopt, std::nullopt, "-7"},
        // The aid as text still compares and, when decimal, names a file.
        {R"({"aid":"456","title":"Без url"})", "456", true, "Без url", std::nullopt, std::nullopt},
        // Never a path: an aid that is not a plain number.
        {R"({"aid":"../etc/x","url":""})", "../etc/x", false, "", std::nullopt, std::nullopt},
        {R"({"aid":12.5})", "12.5", false, "", std::nullopt, std::nullopt},
        {R"({"aid":true,"title":42,"url":5})", std::nullopt, false, "42", std::nullopt,
         std::nullopt},
        {R"({"aid":null,"owner_id":[1]})", std::nullopt, false, "", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, false, "", std::nullopt, std::nullopt},
        {R"([1,2])", std::nullopt, false, "", std::nullopt, std::nullopt},
    };
    // Each check streams the JSON text, so a failure names the case it came from.
    for (const Case& c : cases) {
        json::Value value = parse(c.json);
        TrackRecord record(value);
        EXPECT_EQ(record.aidText(), c.aid) << c.json;
        EXPECT_EQ(record.hasDecimalAid(), c.decimalAid) << c.json;
        EXPECT_EQ(record.title(), c.title) << c.json;
        EXPECT_EQ(record.url(), c.url) << c.json;
        EXPECT_EQ(record.ownerText(), c.owner) << c.json;
        EXPECT_EQ(record.playableAid(), c.playable) << c.json;
    }
    // The first case's record also carries artist and album; the number album 7 comes back as the
    // text "7".
    json::Value full = parse(cases[0].json);
    EXPECT_EQ(TrackRecord(full).artist(), "A");
    EXPECT_EQ(TrackRecord(full).albumText(), "7");
}

// The comparison uses aid text alone: the number 7 and the string "7" match despite different
// titles. Records without any aid never match, even when they are otherwise identical.
TEST(TrackRecordTest, RecordsAreTheSameByTheirAidTextOnly) {
    EXPECT_TRUE(TrackRecord::sameAid(parse(R"({"aid":7,"title":"a"})"),
                                     parse(R"({"aid":"7","title":"b"})")));
    EXPECT_FALSE(TrackRecord::sameAid(parse(R"({"aid":7})"), parse(R"({"aid":70})")));
    EXPECT_FALSE(TrackRecord::sameAid(parse(R"({"title":"x"})"), parse(R"({"title":"x"})")));
}

// An empty optional or a value that is not a list counts as zero rows. Indexes below zero or at
// the count give nullptr rather than reading past the array.
TEST(TrackRecordTest, ATrackArrayGivesOnlyTheRowsItHas) {
    const std::optional<json::Value> none;
    const std::optional<json::Value> notAList = parse(R"({"aid":1})");
    const std::optional<json::Value> two = parse(R"([{"aid":1},{"aid":2}])");
    EXPECT_EQ(trackCount(none), 0);
    EXPECT_EQ(trackAt(none, 0), nullptr);
    EXPECT_EQ(trackCount(notAList), 0);
    EXPECT_EQ(trackAt(notAList, 0), nullptr);
    EXPECT_EQ(trackCount(two), 2);
    EXPECT_EQ(trackAt(two, -1), nullptr);
    EXPECT_EQ(trackAt(two, 2), nullptr);
    ASSERT_NE(trackAt(two, 1), nullptr);
    // Row 1 of the two-element list is the record with aid 2.
    EXPECT_EQ(TrackRecord(*trackAt(two, 1)).aidText(), "2");
}

// A decimal aid names <aid>.mp3 at the top of the folder whether or not the file exists, so "43"
// and "-7" give paths. Any other aid names no file, including path separators, a trailing space, a
// lone minus or empty text. Because "x" names no file, the x.mp3 written here is never found.
TEST(TrackFileTest, OnlyADecimalAidNamesAFileAndOnlyAtTheTopOfTheFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const files::Path documents(folder.path().toStdString());
    ASSERT_TRUE(files::writeAtomically(documents / "42.mp3", "ID3"));
    ASSERT_TRUE(files::writeAtomically(documents / "x.mp3", "ID3"));
    struct Case {
        const char* aid;
        const char* file;  // none: names no file
        bool there;
    };
    const Case cases[] = {
        {"42", "42.mp3", true},  {"43", "43.mp3", false}, {"-7", "-7.mp3", false},
        {"x", nullptr, false},   {"", nullptr, false},    {"../42", nullptr, false},
        {"4/2", nullptr, false}, {"42 ", nullptr, false}, {"-", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aid);
        const auto path = trackFilePath(documents, c.aid);
        if (c.file) {
            ASSERT_TRUE(path);
            EXPECT_EQ(*path, documents / c.file);
        } else {
            EXPECT_FALSE(path);
        }
        EXPECT_EQ(isTrackFileThere(documents, c.aid), c.there);
    }
}

// The element at from is taken out, then inserted at to if to is below the shortened count, and
// appended otherwise. For example, 1 -> 9 removes b to leave a,c, and since 9 ≥ 2 b is appended,
// giving a,c,b. A from with no element leaves the array unchanged.
TEST(MoveArrayTest, MovesOneElementAndAppendsPastTheShortenedEnd) {
    struct Case {
        unsigned from, to;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, 2, {"b", "c", "a"}},  // 2 is not below the shortened count 2: appended
        {2, 0, {"c", "a", "b"}}, {1, 1, {"a", "b", "c"}}, {0, 1, {"b", "a", "c"}},
        {1, 9, {"a", "c", "b"}}, {5, 0, {"a", "b", "c"}},  // nothing at 5: unchanged
    };
    for (const Case& c : cases) {
        std::vector<json::Value> array{json::Value::string("a"), json::Value::string("b"),
                                       json::Value::string("c")};
        moveObjectFromIndex(array, c.from, c.to);
        std::vector<std::string> got;
        for (const auto& v : array) got.emplace_back(v.asString());
        EXPECT_EQ(got, c.expected) << c.from << " -> " << c.to;
    }
}

// A move to a lower index gives after "0" and before the given aid. A move to a higher or equal
// index gives after the aid and before "0", so 2 -> 2 counts as a downward move.
TEST(ReorderTest, NeighboursFollowTheDirectionOfTheMove) {
    struct Case {
        int from, to;
        std::string after, before;
    };
    const Case cases[] = {
        {3, 0, "0", "A"},  // to the top
        {3, 1, "0", "A"},  // up
        {1, 3, "A", "0"},  // down
        {2, 2, "A", "0"},
    };
    for (const Case& c : cases) {
        auto n = TrackListActions::reorderNeighbours(c.from, c.to, "A");
        EXPECT_EQ(n.after, c.after) << c.from << " -> " << c.to;
        EXPECT_EQ(n.before, c.before) << c.from << " -> " << c.to;
    }
}

}  // namespace
}  // namespace plastinka
