// Downloads from the local service: the file appears whole or not at all,
// the tables and the overlay follow each download, faults leave nothing
// behind and the user can ask again.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <functional>
#include <set>

#include "LocalService.h"
#include "OfflineTestSupport.h"
#include "json/JSONDeserializer.h"
#include "library/OfflineStoreMp3Check.h"
#include "library/TrackRecord.h"

namespace plastinka {
namespace {

using testing::LocalService;
using testing::LogCapture;
using testing::StoreWorld;

// Upper bound, in seconds, passed to every runUntil wait here, so a download that never finishes
// fails its ASSERT instead of hanging the run.
constexpr double kWaitSeconds = 30.0;

// A fault switch for one path, spoiled as `spoil` sets.
testing::FaultRule fault(const std::string& path,
                         const std::function<void(testing::FaultRule&)>& spoil) {
    // Starts from a default-built rule, so only `path` and whatever `spoil` sets differ from the
    // defaults.
    testing::FaultRule rule;
    rule.path = path;
    spoil(rule);
    return rule;
}

// One entry per Finished change seen by the observer installed in SetUp; `ok` copies the change's
// `kept` flag.
struct Finished {
    std::string aid;
    bool ok = false;
    std::set<std::string> stillDownloading;  // urls in `downloads` at that moment
};

class OfflineDownload : public ::testing::Test {
  protected:
    // Runs once for the whole suite: one LocalService, its track list and each track's MP3 body
    // fetched once, so every test compares downloaded files against these same bodies.
    static void SetUpTestSuite() {
        service_ = new LocalService();
        auto reply = service_->get("/method/audio.get?uid=1&access_token=" + service_->token());
        auto answer = json::deserialize(reply.body);
        ASSERT_TRUE(answer && answer->find("response")) << reply.body;
        // Each listed record is paired with the body the service serves at /audio/<aid>.mp3.
        for (const auto& item : answer->find("response")->asList()) {
            const std::string aid = *TrackRecord(item).aidText();
            tracks_.push_back({item, service_->get("/audio/" + aid + ".mp3").body});
        }
        // Longest first: the faults below cut bodies well inside.
        std::stable_sort(tracks_.begin(), tracks_.end(), [](const auto& a, const auto& b) {
            // Descending by body size, with stable_sort keeping the service's order among equal
            // sizes; index 0 is therefore the longest body.
            return a.second.size() > b.second.size();
        });
        // The fault cases cut at 20000 or 20001 bytes and use track 2, so track 2 must exceed
        // 60000 bytes for those cuts to land well inside its body.
        ASSERT_GE(tracks_.size(), 3u);
        ASSERT_GT(tracks_[2].second.size(), 60000u);
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    // reset() clears any fault rule an earlier test installed. The observer keeps only Finished
    // changes and snapshots the urls still in `downloads` at that moment, which lets a test check
    // that one download finishing leaves the other's entry in place.
    void SetUp() override {
        service_->reset();
        world_.store->setDownloadsChangedObserver([this](const OfflineStore::DownloadChange& c) {
            if (c.kind != OfflineStore::DownloadChange::Kind::Finished) return;
            std::set<std::string> urls;
            for (const auto& [url, _] : world_.shared.downloads) urls.insert(url);
            finished_.push_back({*TrackRecord(c.record).aidText(), c.kept, urls});
        });
    }

    // All index helpers refer to the size-sorted tracks_, not the service's order.
    static const json::Value& track(int i) { return tracks_[i].first; }
    static const std::string& body(int i) { return tracks_[i].second; }
    static std::string aid(int i) { return *TrackRecord(track(i)).aidText(); }
    static std::string url(int i) { return *TrackRecord(track(i)).url(); }
    static std::string audioPath(int i) { return "/audio/" + aid(i) + ".mp3"; }

    // Drives the main queue until `count` finishes are recorded; returns false when kWaitSeconds
    // pass first.
    bool waitForFinished(std::size_t count) {
        return world_.queue.runUntil([&] { return finished_.size() >= count; }, kWaitSeconds);
    }
    std::vector<std::string> folder() const {
        return files::list(world_.shared.documentsDirectory);
    }
    // When readOfflineList yields nothing (missing or unreadable list), the loop walks an empty
    // span and the result is an empty vector.
    std::vector<std::string> storedAids() const {
        std::vector<std::string> aids;
        const auto stored = world_.store->readOfflineList();
        for (const auto& item : stored ? stored->asList() : std::span<const json::Value>()) {
            aids.push_back(*TrackRecord(item).aidText());
        }
        return aids;
    }

    // Suite-wide, shared by every test; world_ and finished_ are fresh for each test because gtest
    // builds a new fixture per test.
    static LocalService* service_;
    static std::vector<std::pair<json::Value, std::string>> tracks_;
    StoreWorld world_;
    std::vector<Finished> finished_;
};

LocalService* OfflineDownload::service_ = nullptr;
std::vector<std::pair<json::Value, std::string>> OfflineDownload::tracks_;

TEST_F(OfflineDownload, TwoDownloadsAtOnceEachKeepTheirOwnEntries) {
    // Different delays decide the finishing order: track 0 (300 ms) ends before track 1 (2500 ms),
    // so finished_[0] is aid(0) and its snapshot must still hold url(1).
    service_->setFault(fault(audioPath(0), [](auto& r) { r.delayMs = 300; }));
    service_->setFault(fault(audioPath(1), [](auto& r) { r.delayMs = 2500; }));
    ASSERT_TRUE(world_.store->startTrackDownload(track(0)));
    ASSERT_TRUE(world_.store->startTrackDownload(track(1)));
    EXPECT_EQ(world_.overlayText(), "Загружаем трек...");
    // Both downloads report 0 percent before any bytes arrive.
    EXPECT_EQ(world_.shared.downloadsStatus,
              (std::map<std::string, int>{{url(0), 0}, {url(1), 0}}));
    EXPECT_EQ(world_.shared.downloads.size(), 2u);
    // Asking again while one runs starts nothing.
    EXPECT_FALSE(world_.store->startTrackDownload(track(0)));

    // Both start at 0, so any negative or above-100 percentage seen during any queue step drags
    // them out of range.
    int lowest = 0, highest = 0;
    ASSERT_TRUE(world_.queue.runUntil(
        [&] {
            for (const auto& [u, percent] : world_.shared.downloadsStatus) {
                lowest = std::min(lowest, percent);
                highest = std::max(highest, percent);
            }
            return finished_.size() >= 2;
        },
        kWaitSeconds));
    // Runs what is still queued after the second Finished change, so the maps below are checked
    // after that work.
    world_.queue.runPending();
    EXPECT_GE(lowest, 0);
    EXPECT_LE(highest, 100);

    ASSERT_EQ(finished_.size(), 2u);
    EXPECT_EQ(finished_[0].aid, aid(0));
    EXPECT_TRUE(finished_[0].ok);
    EXPECT_EQ(finished_[0].stillDownloading, std::set<std::string>{url(1)});
    EXPECT_TRUE(finished_[1].ok);
    EXPECT_TRUE(world_.shared.downloads.empty());
    EXPECT_TRUE(world_.shared.downloadsStatus.empty());

    EXPECT_EQ(files::readAll(world_.path(aid(0) + ".mp3")), body(0));
    EXPECT_EQ(files::readAll(world_.path(aid(1) + ".mp3")), body(1));
    // Entries follow finishing order, which the delays above fix as aid(0) then aid(1).
    EXPECT_EQ(storedAids(), (std::vector<std::string>{aid(0), aid(1)}));
    std::vector<std::string> expected{aid(0) + ".mp3", aid(1) + ".mp3", "offline.json"};
    // Sorted so the comparison with folder() does not depend on the order files were created.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder(), expected);  // no temporary file left
    EXPECT_TRUE(world_.store->isDownloaded(aid(0)));
}

TEST_F(OfflineDownload, ABodyWithoutALengthIsKeptWhole) {
    // Without Content-Length the expected size is unknown; percentage() then gives 0 (see the
    // {4096, -1, 0} case in OfflineStoreTest), yet the whole body must still be kept.
    service_->setFault(fault(audioPath(0), [](auto& r) { r.noContentLength = true; }));
    ASSERT_TRUE(world_.store->startTrackDownload(track(0)));
    int lowest = 0;
    ASSERT_TRUE(world_.queue.runUntil(
        [&] {
            for (const auto& [u, percent] : world_.shared.downloadsStatus) {
                lowest = std::min(lowest, percent);
            }
            return !finished_.empty();
        },
        kWaitSeconds));
    EXPECT_TRUE(finished_[0].ok);
    // lowest starts at 0, so equality means no negative percentage was ever reported.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(files::readAll(world_.path(aid(0) + ".mp3")), body(0));
    EXPECT_EQ(storedAids(), std::vector<std::string>{aid(0)});
}

// Each case gets its own StoreWorld and observer; the fixture's world_ is not used. Every fault
// hits track 2, whose body is over 60000 bytes.
TEST_F(OfflineDownload, FaultsLeaveNoFileAndNoEntryAndCanBeRetried) {
    struct Case {
        const char* name;
        std::function<void(testing::FaultRule&)> spoil;
    } cases[] = {
        {"404", [](auto& r) { r.status = 404; }},
        {"500", [](auto& r) { r.status = 500; }},
        {"cut short, length agreeing", [](auto& r) { r.cutAfter = 20000; }},
        {"connection dropped", [](auto& r) { r.dropAfter = 20000; }},
        {"chunked and cut short",
         [](auto& r) {
             r.cutAfter = 20001;
             r.noContentLength = true;
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreWorld world;
        // finished_ is shared by all cases, so it is emptied before each one; the failed attempt's
        // entry then sits at index 0 and the retry's at index 1.
        finished_.clear();
        world.store->setDownloadsChangedObserver([this](const OfflineStore::DownloadChange& c) {
            if (c.kind != OfflineStore::DownloadChange::Kind::Finished) return;
            // stillDownloading is left empty; these cases do not inspect it.
            finished_.push_back({*TrackRecord(c.record).aidText(), c.kept, {}});
        });
        LogCapture log;
        service_->setFault(fault(audioPath(2), c.spoil));

        ASSERT_TRUE(world.store->startTrackDownload(track(2)));
        ASSERT_TRUE(world.queue.runUntil([&] { return !finished_.empty(); }, kWaitSeconds));
        EXPECT_FALSE(finished_[0].ok);
        EXPECT_TRUE(files::list(world.shared.documentsDirectory).empty());
        EXPECT_TRUE(world.shared.downloads.empty());
        EXPECT_TRUE(world.shared.downloadsStatus.empty());
        // The failure shows an error overlay and logs an error code.
        EXPECT_EQ(world.overlayText(), "Error download file ");
        EXPECT_TRUE(log.contains("Error Code: ")) << log.all();
        // Moving the manual clock on 2.5 seconds is enough for the error overlay to be hidden.
        world.queue.advance(2.5);
        EXPECT_EQ(world.overlayText(), "");

        // Again, with the fault gone.
        ASSERT_TRUE(world.store->startTrackDownload(track(2)));
        // Waits for a second finish because the failed attempt's entry stays in finished_.
        ASSERT_TRUE(world.queue.runUntil([&] { return finished_.size() >= 2; }, kWaitSeconds));
        EXPECT_TRUE(finished_[1].ok);
        EXPECT_EQ(files::readAll(world.path(aid(2) + ".mp3")), body(2));
        const auto stored = world.store->readOfflineList();
        ASSERT_TRUE(stored && stored->size() == 1u);
        // The list holds exactly one record, so the failed attempt appended nothing.
        EXPECT_EQ(TrackRecord(stored->asList()[0]).aidText(), aid(2));
        // Clears this case's rule before the next case installs its own.
        service_->reset();
    }
}

TEST_F(OfflineDownload, AFileThatCannotBeWrittenAppendsNothing) {
    LogCapture log;
    // Something else holds the recording's name.
    const auto blocker = world_.path(aid(0) + ".mp3");
    // A non-empty directory occupies the recording's file name, so the finished download cannot be
    // placed there.
    ASSERT_TRUE(files::makeDirectories(blocker / "inside"));
    ASSERT_TRUE(world_.store->startTrackDownload(track(0)));
    ASSERT_TRUE(waitForFinished(1));
    EXPECT_FALSE(finished_[0].ok);
    // The failure must not even create the list file.
    EXPECT_FALSE(files::exists(world_.path("offline.json")));
    EXPECT_EQ(folder(), std::vector<std::string>{aid(0) + ".mp3"});  // only the blocker
    // The log must name the blocked path.
    EXPECT_TRUE(log.contains(blocker.string())) << log.all();
    EXPECT_EQ(world_.overlayText(), "Error download file ");
    EXPECT_TRUE(world_.shared.downloads.empty());
}

TEST_F(OfflineDownload, AFullDiskFailsCleanly) {
    const auto mountPoint = world_.path("small");
    ASSERT_TRUE(files::makeDirectories(mountPoint));
    // Needs mount privileges; without them the test is skipped rather than failed. 32 KiB is below
    // every body tested here: track 0 is at least as long as track 2, over 60000 bytes.
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=32k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    // Lazily detaches the tmpfs when the scope ends, including after an ASSERT returns early.
    struct Unmount {
        files::Path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    // A list that is already there must survive.
    world_.shared.documentsDirectory = mountPoint;
    // Both the documents folder and the list now live on the small filesystem; track 1's entry is
    // written there before space runs out.
    world_.shared.offline_json_path = (mountPoint / "offline.json").string();
    ASSERT_TRUE(world_.store->appendOfflineTrack(track(1)));

    LogCapture log;
    ASSERT_TRUE(world_.store->startTrackDownload(track(0)));
    ASSERT_TRUE(waitForFinished(1));
    EXPECT_FALSE(finished_[0].ok);
    // The partial recording must be gone, leaving only the earlier list.
    EXPECT_EQ(files::list(mountPoint), std::vector<std::string>{"offline.json"});
    // The earlier list survives unchanged, holding only aid(1).
    EXPECT_EQ(storedAids(), std::vector<std::string>{aid(1)});
    EXPECT_TRUE(log.contains(std::strerror(ENOSPC))) << log.all();
    EXPECT_TRUE(log.contains(mountPoint.string())) << log.all();
    EXPECT_EQ(world_.overlayText(), "Error download file ");
}

// The check of a body's completeness, on real MP3s of the service, fed in
// chunks of several sizes.
TEST_F(OfflineDownload, Mp3CheckTellsCutBodiesFromWholeOnes) {
    const std::string& whole = body(0);
    // Feeds `bytes` in pieces of `chunk`, the last piece holding whatever remains (e.g. 10 bytes
    // in chunks of 4 go as 4, 4, 2); nullopt from problem() means the body is judged whole.
    auto verdict = [](const std::string& bytes, std::size_t chunk) {
        Mp3Check check;
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            check.feed(bytes.data() + at, std::min(chunk, bytes.size() - at));
        }
        return check.problem();
    };
    // The same stream without its Info header: the frames alone tell.
    std::string noInfo = whole;
    // Only the first "Info" is overwritten, leaving the frame data untouched.
    auto info = noInfo.find("Info");
    ASSERT_NE(info, std::string::npos);
    noInfo.replace(info, 4, "Junk");
    // With an ID3v2 tag in front (20 bytes of frames, size 20).
    const std::string tagged =
        std::string("ID3\x04\x00\x00\x00\x00\x00\x14", 10) + std::string(20, '\0') + whole;

    // Sizes 1 and 7 split headers across feeds, 4096 is a typical read size, and whole.size()
    // feeds everything at once.
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4096), whole.size()}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(verdict(whole, chunk), std::nullopt);
        EXPECT_EQ(verdict(noInfo, chunk), std::nullopt);
        EXPECT_EQ(verdict(tagged, chunk), std::nullopt);
        // Cuts range from inside the first header (2 bytes) to a single missing byte.
        for (std::size_t keep : {std::size_t(2), std::size_t(300), whole.size() / 2,
                                 whole.size() - 100, whole.size() - 1}) {
            SCOPED_TRACE(keep);
            EXPECT_NE(verdict(whole.substr(0, keep), chunk), std::nullopt);
            // The same audio cut, shifted past the 30 tag bytes.
            EXPECT_NE(verdict(tagged.substr(0, keep + 30), chunk), std::nullopt);
            // Without the Info header a cut exactly between two frames cannot
            // be told (the middle one happens to be such a cut).
            if (keep > 300 && keep != whole.size() / 2) {
                EXPECT_NE(verdict(noInfo.substr(0, keep), chunk), std::nullopt);
            }
        }
    }
    // An empty body counts as incomplete.
    EXPECT_NE(verdict("", 1), std::nullopt);
    // What is not MPEG audio is not judged.
    EXPECT_EQ(verdict("<html>not found</html>", 4), std::nullopt);
}

}  // namespace
}  // namespace plastinka
