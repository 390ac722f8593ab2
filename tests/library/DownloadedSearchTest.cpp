#include <gtest/gtest.h>

#include "json/JSONDeserializer.h"
#include "library/DownloadedSearch.h"

namespace plastinka {
namespace {

json::Value record(const char* body) {
    auto value = json::deserialize(body);
    EXPECT_TRUE(value) << body;
    return value ? *value : json::Value();
}

TEST(DownloadedSearch, MatchesArtistAndTitleWhateverTheCase) {
    const json::Value kino =
        record(R"({"aid":1,"artist":"Кино","title":"Звезда по имени Солнце","url":"u"})");
    const json::Value hedgehog = record(R"({"aid":2,"artist":"Ёлка","title":"Ёжик в тумане"})");
    const json::Value latin = record(R"({"aid":3,"artist":"The Beatles","title":"Let It Be"})");
    const json::Value numeric = record(R"({"aid":4,"artist":"Кино","title":1984})");
    const json::Value bare = record(R"({"aid":5})");

    struct Case {
        const char* query;
        const json::Value& track;
        bool match;
    };
    const Case cases[] = {
        {"кино", kino, true},
        {"КИНО", kino, true},
        {"ЗвЕзДа", kino, true},
        {"солн", kino, true},           // part of a word
        {"кино звезда", kino, true},    // artist and title together
        {"солнце   КИНО", kino, true},  // any order, runs of spaces
        {"кино\tсолнце", kino, true},   // a tab separates words too
        {"кинозвезда", kino, false},    // not across artist and title
        {"кино луна", kino, false},     // every word must be there
        {"звезда по имени", kino, true},
        {"елка", hedgehog, true},  // ё is е, both ways, any case
        {"ЁЛКА", hedgehog, true},
        {"ежик", hedgehog, true},
        {"ЕЖИК В ТУМАНЕ", hedgehog, true},
        {"ёжик", hedgehog, true},
        {"е\xcc\x88жик", hedgehog, true},  // е with a combining diaeresis
        {"ёлка", kino, false},
        {"beatles", latin, true},
        {"LET it", latin, true},
        {"the beatles let it be", latin, true},
        {"битлз", latin, false},
        {"1984", numeric, true},  // a title that is a number
        {"198", numeric, true},
        {"", kino, true},  // nothing typed: everything
        {"   ", bare, true},
        {"кино", bare, false},  // no artist or title to find in
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadedSearch(c.query).matches(c.track), c.match)
            << "query \"" << c.query << "\"";
    }
    // Only records match.
    EXPECT_FALSE(DownloadedSearch("").matches(json::Value::string("кино")));
    EXPECT_FALSE(DownloadedSearch("").matches(json::Value::integer(1)));
}

// The aids of the records, in order.
std::string aids(const json::Value& records) {
    std::string text;
    for (const json::Value& found : records.asList()) {
        const json::Value* aid = found.find("aid");
        text += (aid ? aid->textForm() : std::string("?")) + ",";
    }
    return text;
}

TEST(DownloadedSearch, ResultsKeepOrderDropDuplicatesAndWhatIsNotPlayable) {
    const auto downloaded = json::deserialize(R"([
        {"aid":7,"artist":"Аквариум","title":"Город золотой"},
        {"aid":3,"artist":"Кино","title":"Группа крови"},
        "not a record",
        {"aid":9,"artist":"Кино","title":"Кукушка"},
        {"aid":3,"artist":"Кино","title":"Группа крови"},
        {"artist":"Кино","title":"без номера"},
        {"aid":"12","artist":"кино","title":"Пачка сигарет"}
    ])");
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(aids(DownloadedSearch("кино").results(downloaded)), "3,9,?,12,");
    EXPECT_EQ(aids(DownloadedSearch("").results(downloaded)), "7,3,9,?,12,");
    EXPECT_EQ(aids(DownloadedSearch("город").results(downloaded)), "7,");
    EXPECT_EQ(aids(DownloadedSearch("нет такого").results(downloaded)), "");
    auto onlyNine = [](const json::Value& found) {
        const json::Value* aid = found.find("aid");
        return aid && aid->textForm() == "9";
    };
    EXPECT_EQ(aids(DownloadedSearch("кино").results(downloaded, onlyNine)), "9,");

    // No file, a file that did not parse, or one that is not a list: nothing.
    EXPECT_EQ(DownloadedSearch("").results(std::nullopt).size(), 0u);
    EXPECT_EQ(DownloadedSearch("").results(json::deserialize(R"({"aid":1})")).size(), 0u);
}

}  // namespace
}  // namespace plastinka
