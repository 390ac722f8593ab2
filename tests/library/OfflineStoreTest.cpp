// The offline list and the MP3 files: what the store reads, writes and
// refuses, without any network.
#include <gtest/gtest.h>

#include "OfflineTestSupport.h"
#include "json/JSONDeserializer.h"
#include "library/TrackRecord.h"

namespace plastinka {
namespace {

using testing::LogCapture;
using testing::StoreWorld;

// Builds a record with all six keys; the url is derived from the aid, e.g. record(5) points at
// /audio/5.mp3.
json::Value record(std::int64_t aid, const std::string& title = "T") {
    return json::Value::dictionary({
        {"aid", json::Value::int64(aid)},
        {"owner_id", json::Value::int64(1)},
        {"artist", json::Value::string("A")},
        {"title", json::Value::string(title)},
        {"duration", json::Value::int64(5)},
        {"url", json::Value::string("http://127.0.0.1:9/audio/" + std::to_string(aid) + ".mp3")},
    });
}

// offline.json as stored: (aid, title) of each record, in order.
std::vector<std::pair<std::string, std::string>> stored(const StoreWorld& w) {
    // A missing or non-list file fails the calling test and yields fewer or no rows rather than
    // throwing.
    auto bytes = files::readAll(w.path("offline.json"));
    EXPECT_TRUE(bytes) << "offline.json is missing";
    if (!bytes) return {};
    auto list = json::deserialize(*bytes);
    EXPECT_TRUE(list && list->isList()) << *bytes;
    std::vector<std::pair<std::string, std::string>> out;
    if (!list) return out;
    for (const auto& item : list->asList()) {
        TrackRecord track(item);
        // Records without a usable aid show as "?".
        out.emplace_back(track.aidText().value_or("?"), track.title());
    }
    return out;
}

std::vector<std::string> asideFiles(const StoreWorld& w) {
    std::vector<std::string> out;
    for (const auto& name : files::list(w.shared.documentsDirectory)) {
        // rfind with position 0 is a prefix test: only names beginning with
        // "offline.json.unreadable-" count.
        if (name.rfind("offline.json.unreadable-", 0) == 0) out.push_back(name);
    }
    return out;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST(OfflineStore, AppendsInOrderKeepingDuplicatesAndEveryKey) {
    StoreWorld w;
    // Starts with no list at all.
    ASSERT_FALSE(files::exists(w.path("offline.json")));
    ASSERT_TRUE(w.store->appendOfflineTrack(record(5, "first")));
    EXPECT_EQ(stored(w), (Rows{{"5", "first"}}));  // a fresh install gets a one-element list

    ASSERT_TRUE(w.store->appendOfflineTrack(record(9, "second")));
    // A second record with aid 5 is appended, not merged with the first.
    ASSERT_TRUE(w.store->appendOfflineTrack(record(5, "again")));
    EXPECT_EQ(stored(w), (Rows{{"5", "first"}, {"9", "second"}, {"5", "again"}}));
    // The list read before the last append is what audioOfflineJSON holds.
    ASSERT_TRUE(w.shared.audioOfflineJSON);
    EXPECT_EQ(w.shared.audioOfflineJSON->size(), 2u);

    // Records are kept whole, keys the player never reads included.
    auto list = w.store->readOfflineList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    // Equality with the built record shows all six keys survived the round trip.
    EXPECT_EQ(list->asList()[0], record(5, "first"));
}

TEST(OfflineStore, RemovesOnlyTheFirstRecordOfAnAid) {
    StoreWorld w;
    LogCapture log;
    for (auto [aid, title] : {std::pair{5, "a"}, {7, "b"}, {5, "c"}, {8, "d"}}) {
        ASSERT_TRUE(w.store->appendOfflineTrack(record(aid, title)));
    }
    // Of the two aid-5 records, only the earlier ("a") goes; the later ("c") stays in place.
    ASSERT_TRUE(w.store->removeOfflineTrack("5"));
    EXPECT_EQ(stored(w), (Rows{{"7", "b"}, {"5", "c"}, {"8", "d"}}));
    EXPECT_TRUE(log.contains("founded 5"));

    // No match: the same records, in the same order.
    ASSERT_TRUE(w.store->removeOfflineTrack("42"));
    EXPECT_EQ(stored(w), (Rows{{"7", "b"}, {"5", "c"}, {"8", "d"}}));
    // An aid not found still returns true, but logs no "founded" line.
    EXPECT_FALSE(log.contains("founded 42"));
}

TEST(OfflineStore, UnreadableListIsMovedAsideBeforeItIsReplaced) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"cut short", R"([{"aid":1,"title":"kept?"},{"aid":)"},
        {"not a list", R"({"aid":1})"},
        {"not JSON", "\x01\x02 garbage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreWorld w;
        LogCapture log;
        // Plants the unreadable content directly.
        ASSERT_TRUE(files::writeAtomically(w.path("offline.json"), c.content));

        // Reading for display changes nothing on disk.
        EXPECT_FALSE(w.store->readOfflineList());
        EXPECT_FALSE(w.shared.audioOfflineJSON);
        EXPECT_TRUE(asideFiles(w).empty());

        // Appending replaces the list with a fresh one-record list; the old bytes go, unchanged,
        // to exactly one aside file, whose name is logged.
        ASSERT_TRUE(w.store->appendOfflineTrack(record(3)));
        EXPECT_EQ(stored(w), (Rows{{"3", "T"}}));
        auto aside = asideFiles(w);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(files::readAll(w.path(aside[0])), c.content);
        EXPECT_TRUE(log.contains(aside[0])) << log.all();
    }
}

TEST(OfflineStore, RemovingFromAnUnreadableListAlsoKeepsItAside) {
    StoreWorld w;
    ASSERT_TRUE(files::writeAtomically(w.path("offline.json"), "[{"));
    // Removal writes an empty list and keeps the unreadable bytes aside as well.
    ASSERT_TRUE(w.store->removeOfflineTrack("1"));
    EXPECT_EQ(stored(w), Rows{});
    EXPECT_EQ(asideFiles(w).size(), 1u);
}

TEST(OfflineStore, AnEmptyFileIsAnEmptyListWithNothingToSetAside) {
    StoreWorld w;
    // Zero bytes count as an empty list, not as unreadable content.
    ASSERT_TRUE(files::writeAtomically(w.path("offline.json"), ""));
    ASSERT_TRUE(w.store->appendOfflineTrack(record(3)));
    EXPECT_EQ(stored(w), (Rows{{"3", "T"}}));
    EXPECT_TRUE(asideFiles(w).empty());
}

TEST(OfflineStore, AFailedListWriteIsReportedAndLogged) {
    StoreWorld w;
    LogCapture log;
    // The list path points into a folder that does not exist, so the write cannot succeed.
    w.shared.offline_json_path = (w.path("missing-folder") / "offline.json").string();
    EXPECT_FALSE(w.store->appendOfflineTrack(record(3)));
    // The failure is returned as false and the log names the path.
    EXPECT_TRUE(log.contains("missing-folder")) << log.all();
}

TEST(OfflineStore, DownloadedMeansTheFileExistsWhateverTheListSays) {
    StoreWorld w;
    ASSERT_TRUE(w.store->appendOfflineTrack(record(12)));
    // Only the file decides: the list entry alone is not enough.
    EXPECT_FALSE(w.store->isDownloaded("12"));  // an entry without its file

    ASSERT_TRUE(files::writeAtomically(w.path("12.mp3"), "ID3"));
    EXPECT_TRUE(w.store->isDownloaded("12"));
    ASSERT_TRUE(w.store->removeOfflineTrack("12"));
    EXPECT_TRUE(w.store->isDownloaded("12"));  // a file without its entry

    // Deleting the file flips the answer; mp3Path still maps "12" to <documents>/12.mp3.
    w.store->removeTrackFile("12");
    EXPECT_FALSE(w.store->isDownloaded("12"));
    EXPECT_EQ(w.store->mp3Path("12"), w.path("12.mp3"));
}

TEST(OfflineStore, OnlyDecimalAidsNameFiles) {
    StoreWorld w;
    LogCapture log;
    // Path-like, mixed, empty and slash strings, plus a real and a boolean, must all be refused.
    // mp3Path and isDownloaded are checked only for the string ones.
    const json::Value aids[] = {
        json::Value::string("../../etc/x"), json::Value::string("12a"), json::Value::string(""),
        json::Value::string("1/2"),         json::Value::real(1.5),     json::Value::boolean(true),
    };
    for (const auto& aid : aids) {
        SCOPED_TRACE(aid.textForm());
        auto r = json::Value::dictionary(
            {{"aid", aid}, {"url", json::Value::string("http://127.0.0.1:9/audio/1.mp3")}});
        EXPECT_FALSE(w.store->startTrackDownload(r));
        if (aid.isString()) {
            EXPECT_FALSE(w.store->mp3Path(aid.asString()));
            EXPECT_FALSE(w.store->isDownloaded(aid.asString()));
        }
    }
    // No refused record may leave an entry, a status or a file behind.
    EXPECT_TRUE(w.shared.downloads.empty());
    EXPECT_TRUE(w.shared.downloadsStatus.empty());
    EXPECT_TRUE(files::list(w.shared.documentsDirectory).empty());
    EXPECT_TRUE(log.contains("is not a decimal number")) << log.all();
    // Negative numbers are still plain decimal aids.
    EXPECT_EQ(w.store->mp3Path("-15"), w.path("-15.mp3"));
}

// Only top-level names ending in lowercase ".mp3" go, plus offline.json: 3.MP3, offline_pl.json,
// settings.plist and the pl folder with its 4.mp3 all remain.
TEST(OfflineStore, ClearingTheCacheTakesTopLevelMp3FilesAndTheList) {
    StoreWorld w;
    ASSERT_TRUE(w.store->appendOfflineTrack(record(1)));
    for (const char* name : {"1.mp3", "2.mp3", "3.MP3", "offline_pl.json", "settings.plist"}) {
        ASSERT_TRUE(files::writeAtomically(w.path(name), "x"));
    }
    ASSERT_TRUE(files::makeDirectories(w.path("pl")));
    ASSERT_TRUE(files::writeAtomically(w.path("pl") / "4.mp3", "x"));

    w.store->clearCache();
    EXPECT_EQ(files::list(w.shared.documentsDirectory),
              (std::vector<std::string>{"3.MP3", "offline_pl.json", "pl", "settings.plist"}));
    EXPECT_TRUE(files::exists(w.path("pl") / "4.mp3"));
}

TEST(OfflineStore, AStartRemovesWhatKilledDownloadsLeftBehind) {
    StoreWorld w;
    ASSERT_TRUE(files::writeAtomically(w.path(".7.mp3.part-abc123"), "partial"));
    ASSERT_TRUE(files::writeAtomically(w.path("7.mp3"), "whole"));
    ASSERT_TRUE(files::writeAtomically(w.path(".hidden"), "mine"));
    // Building a second store on the same folder removes the ".<name>.mp3.part-" leftover, but
    // keeps the whole recording and an unrelated hidden file.
    OfflineStore again(w.shared, w.services);
    EXPECT_EQ(files::list(w.shared.documentsDirectory),
              (std::vector<std::string>{".hidden", "7.mp3"}));
}

// Whole part of received × 100 / expected, e.g. 2 of 3 gives 66, not 67; anything above 100 is
// capped at 100, and an expected size of 0 or below gives 0.
TEST(OfflineStore, PercentageIsTheWholePartAndNeverNegative) {
    struct Case {
        std::int64_t received, expected;
        int percent;
    } cases[] = {
        {512000, 1024000, 50}, {1, 3, 33},        {2, 3, 66},        {0, 1000, 0},
        {999, 1000, 99},       {1000, 1000, 100}, {1500, 1000, 100},  // more than announced
        {4096, -1, 0},         {4096, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OfflineStore::percentage(c.received, c.expected), c.percent)
            << c.received << " of " << c.expected;
    }
}

}  // namespace
}  // namespace plastinka
