// Every request the player sends, against every fault the local service can
// put into an answer: the service methods, a download, a stream and the
// profile photo. Each fault is switched on for every path at once and all the
// requests go out together, so the slow faults cost their delay once.
//
// What must hold, whatever the fault:
// - each request reports exactly once, on the main thread, and nothing hangs;
// - a status outside 2xx, a wrong content type, a dropped connection and an
//   answer later than the client's 10 s time-out reach the failure callback
//   with the transport's error;
// - a body that does not decode reaches the success callback with no value;
// - a download keeps a file only when the whole body arrived, byte for byte,
//   leaves no temporary file behind, and never loses an earlier offline entry;
// - a photo is shown only when a whole image arrived.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LocalService.h"
#include "OfflineTestSupport.h"
#include "access/ServiceApi.h"
#include "core/ServiceConfig.h"
#include "json/JSONDeserializer.h"
#include "library/TrackRecord.h"
#include "net/ImageViewLoader.h"
#include "platform/Files.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/MediaEngine.h"
#include "platform/transport/URLError.h"
#include "platform/transport/URLRequest.h"

namespace plastinka {
namespace {

using testing::FaultRule;
using testing::LocalService;
using testing::StoreWorld;

// What the caller was told.
struct Outcome {
    std::atomic<int> calls{0};
    bool succeeded = false;
    bool hasValue = false;  // a decoded value, a kept file, a shown image, a loaded stream
    long code = 0;
    std::string detail;  // error text or answer keys, for the matrix printout
    bool onMainThread = true;
};

// The kind of result a fault must lead to.
enum class Expect {
    Failure,         // the failure callback, with a transport error
    SuccessNoValue,  // the success callback with nothing decoded
    SuccessValue,    // the success callback with a decoded value / a kept file
};

struct Fault {
    std::string name;
    std::function<void(FaultRule&)> spoil;
    Expect api;       // a service method
    long apiCode;     // the failure's code, 0: any
    Expect download;  // SuccessValue: the file is kept
    Expect photo;
};

const std::vector<Fault>& faults() {
    static const std::vector<Fault> all = {
        {"status 500", [](FaultRule& r) { r.status = 500; }, Expect::Failure,
         URLErrorBadServerResponse, Expect::Failure, Expect::Failure},
        {"status 404", [](FaultRule& r) { r.status = 404; }, Expect::Failure,
         URLErrorBadServerResponse, Expect::Failure, Expect::Failure},
        // An HTML page where JSON, an MP3 or a PNG belongs, the type unchanged.
        // A download keeps what a 2xx answer brought (the service may serve
        // other formats than MP3 under the same name), so only the image and
        // the JSON are refused.
        {"not JSON", [](FaultRule& r) { r.notJson = true; }, Expect::SuccessNoValue, 0,
         Expect::SuccessValue, Expect::Failure},
        {"wrong content type", [](FaultRule& r) { r.contentType = "text/html"; }, Expect::Failure,
         URLErrorCannotDecodeContentData, Expect::SuccessValue, Expect::Failure},
        // Cut short with a length that agrees: the transport cannot tell, the
        // decoders and the MP3 check can. The service's answers are short, so
        // they are cut and dropped earlier than the recordings and the photo.
        {"cut body", [](FaultRule& r) { r.cutAfter = r.path == "/method/" ? 5 : 700; },
         Expect::SuccessNoValue, 0, Expect::Failure, Expect::Failure},
        {"dropped connection", [](FaultRule& r) { r.dropAfter = r.path == "/method/" ? 5 : 700; },
         Expect::Failure, 0, Expect::Failure, Expect::Failure},
        {"no length", [](FaultRule& r) { r.noContentLength = true; }, Expect::SuccessValue, 0,
         Expect::SuccessValue, Expect::SuccessValue},
        // Past the API client's and the download's 10 s time-out, inside the
        // image loader's 30 s.
        {"delay 11 s", [](FaultRule& r) { r.delayMs = 11000; }, Expect::Failure, URLErrorTimedOut,
         Expect::Failure, Expect::SuccessValue},
    };
    return all;
}

class FaultMatrix : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        service_ = new LocalService();
        token_ = service_->token();
        auto answer =
            json::deserialize(service_->get("/method/audio.get?uid=1&access_token=" + token_).body);
        ASSERT_TRUE(answer && answer->find("response"));
        for (const auto& item : answer->find("response")->asList()) tracks_.push_back(item);
        auto albums = json::deserialize(
            service_->get("/method/audio.getAlbums?uid=1&access_token=" + token_).body);
        ASSERT_TRUE(albums && albums->find("response"));
        album_ = albums->find("response")->asList()[1].find("album_id")->numberText();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    using Call = std::function<void(ServiceApi&, ServiceApi::Success, ServiceApi::Failure)>;
    struct Method {
        std::string name;
        Call call;
    };

    // One row per line of the methods table; the album request both ways.
    std::vector<Method> methods() const {
        const std::string T = token_;
        const std::string aid = *TrackRecord(tracks_[0]).aidText();
        const std::string next = *TrackRecord(tracks_[1]).aidText();
        const std::string A = album_;
        // audio.delete and audio.deleteAlbum take an aid and an album that
        // nothing else here needs: the one the answer may spoil is gone anyway.
        const std::string doomed = *TrackRecord(tracks_[tracks_.size() - 1 - round_]).aidText();
        return {
            {"getProfiles", [=](ServiceApi& a, auto s, auto f) { a.getProfiles("1", T, s, f); }},
            {"audio.get", [=](ServiceApi& a, auto s, auto f) { a.audioGet("1", T, s, f); }},
            {"audio.get album (own)",
             [=](ServiceApi& a, auto s, auto f) {
                 a.audioGetAlbum(A, "1", T, ServiceApi::Client::Own, s, f);
             }},
            {"audio.get album (shared)",
             [=](ServiceApi& a, auto s, auto f) {
                 a.audioGetAlbum(A, "1", T, ServiceApi::Client::Shared, s, f);
             }},
            {"audio.getAlbums",
             [=](ServiceApi& a, auto s, auto f) { a.audioGetAlbums("1", T, s, f); }},
            {"audio.search",
             [=](ServiceApi& a, auto s, auto f) { a.audioSearch("Кино", T, s, f); }},
            {"audio.add", [=](ServiceApi& a, auto s, auto f) { a.audioAdd(aid, "1", T, s, f); }},
            {"audio.delete",
             [=](ServiceApi& a, auto s, auto f) { a.audioDelete(doomed, "1", T, s, f); }},
            {"audio.reorder",
             [=](ServiceApi& a, auto s, auto f) { a.audioReorder(aid, next, "0", T, s, f); }},
            {"audio.moveToAlbum",
             [=](ServiceApi& a, auto s, auto f) { a.audioMoveToAlbum("0", aid + ",", T, s, f); }},
            {"audio.addAlbum",
             [=](ServiceApi& a, auto s, auto f) { a.audioAddAlbum("Сбой & co", T, s, f); }},
            {"audio.deleteAlbum",
             [=](ServiceApi& a, auto s, auto f) { a.audioDeleteAlbum("999999", T, s, f); }},
            {"users.get", [=](ServiceApi& a, auto s, auto f) { a.usersGet("1", T, s, f); }},
        };
    }

    static void check(const std::string& what, const Outcome& out, Expect expect, long code) {
        SCOPED_TRACE(what);
        EXPECT_EQ(out.calls.load(), 1) << "reported " << out.calls.load() << " times";
        EXPECT_TRUE(out.onMainThread);
        switch (expect) {
            case Expect::Failure:
                EXPECT_FALSE(out.succeeded) << out.detail;
                if (!out.succeeded) {
                    EXPECT_NE(out.code, 0);
                    EXPECT_FALSE(out.detail.empty());
                    if (code != 0) {
                        EXPECT_EQ(out.code, code) << out.detail;
                    }
                }
                break;
            case Expect::SuccessNoValue:
                EXPECT_TRUE(out.succeeded) << out.detail;
                EXPECT_FALSE(out.hasValue) << out.detail;
                break;
            case Expect::SuccessValue:
                EXPECT_TRUE(out.succeeded) << out.detail;
                EXPECT_TRUE(out.hasValue) << out.detail;
                break;
        }
        std::printf("MATRIX | %-24s | %s\n", what.c_str(), out.detail.c_str());
    }

    static LocalService* service_;
    static std::string token_;
    static std::vector<json::Value> tracks_;
    static std::string album_;
    int round_ = 0;
};

LocalService* FaultMatrix::service_ = nullptr;
std::string FaultMatrix::token_;
std::vector<json::Value> FaultMatrix::tracks_;
std::string FaultMatrix::album_;

TEST_F(FaultMatrix, EveryRequestUnderEveryFaultReportsOnceAndKeepsNothingBroken) {
    std::string error;
    auto config = ServiceConfig::forService(service_->baseUrl(), &error);
    ASSERT_TRUE(config) << error;
    QThread* mainThread = QThread::currentThread();

    // The download's and the stream's track: long enough that 700 bytes is
    // well inside, and an earlier download in offline.json that must stay.
    const json::Value& track = tracks_[2];
    const std::string aid = *TrackRecord(track).aidText();
    const std::string wholeBody = service_->get("/audio/" + aid + ".mp3").body;
    ASSERT_GT(wholeBody.size(), 20000u);
    const json::Value& kept = tracks_[3];

    AudioSettings audio;
    audio.sink = AudioSink{AudioSink::Kind::Fake, {}};
    audio.networkTimeoutSeconds = 12.0;

    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        std::printf("MATRIX == %s\n", fault.name.c_str());
        QElapsedTimer clock;
        clock.start();
        service_->reset();
        for (const char* path : {"/method/", "/audio/", "/photo/"}) {
            FaultRule rule;
            rule.path = path;
            rule.times = -1;
            fault.spoil(rule);
            service_->setFault(rule);
        }

        StoreWorld world;
        ASSERT_TRUE(world.store->appendOfflineTrack(kept));
        MediaEngine engine(world.queue, audio);

        // The service methods, each with its own shared client so that no
        // shared request cancels another.
        std::vector<std::unique_ptr<ServiceApi>> apis;
        std::vector<std::shared_ptr<Outcome>> answers;
        const auto rows = methods();
        for (const Method& method : rows) {
            auto out = std::make_shared<Outcome>();
            apis.push_back(std::make_unique<ServiceApi>(world.queue, *config));
            method.call(
                *apis.back(),
                [out, mainThread](const std::optional<json::Value>& answer) {
                    ++out->calls;
                    out->onMainThread &= QThread::currentThread() == mainThread;
                    out->succeeded = true;
                    out->hasValue =
                        answer.has_value() && (answer->find("response") || answer->find("error"));
                    out->detail = !answer                 ? "success, no value"
                                  : answer->find("error") ? "success, \"error\""
                                                          : "success, \"response\"";
                },
                [out, mainThread](const ErrorRecord& e) {
                    ++out->calls;
                    out->onMainThread &= QThread::currentThread() == mainThread;
                    out->code = e.code;
                    out->detail = "failure " + std::to_string(e.code) + " " + e.description;
                });
            answers.push_back(out);
        }

        // The download, through the store that keeps the files.
        auto download = std::make_shared<Outcome>();
        world.store->setDownloadsChangedObserver(
            [download, mainThread](const OfflineStore::DownloadChange& change) {
                if (change.kind != OfflineStore::DownloadChange::Kind::Finished) return;
                const bool ok = change.kept;
                ++download->calls;
                download->onMainThread &= QThread::currentThread() == mainThread;
                download->succeeded = ok;
                download->hasValue = ok;
                download->code = ok ? 0 : -1;
                download->detail = ok ? "file kept" : "refused";
            });
        ASSERT_TRUE(world.store->startTrackDownload(track));

        // The profile photo, into an image view's setter.
        auto photo = std::make_shared<Outcome>();
        // The setter's image lives only for the call: keep what it showed.
        bool shownAnImage = false;
        ImageLoadingShared imageShared;
        ImageViewLoader loader(
            world.queue,
            [&](const QImage* image) { shownAnImage = image != nullptr && !image->isNull(); }, 1.0,
            &imageShared);
        URLRequest request;
        request.url = service_->baseUrl() + "/photo/1_200.png";
        request.timeoutInterval = ImageViewLoader::kImageRequestTimeout;
        loader.setImageWithURLRequest(
            request, nullptr,
            [photo, mainThread](const URLRequest&, const URLResponse*, const QImage& image) {
                ++photo->calls;
                photo->onMainThread &= QThread::currentThread() == mainThread;
                photo->succeeded = true;
                photo->hasValue = !image.isNull();
                photo->detail =
                    "image " + std::to_string(image.width()) + "x" + std::to_string(image.height());
            },
            [photo, mainThread](const URLRequest&, const URLResponse*, const ErrorRecord& e) {
                ++photo->calls;
                photo->onMainThread &= QThread::currentThread() == mainThread;
                photo->code = e.code;
                photo->detail = "failure " + std::to_string(e.code) + " " + e.description;
            });

        // The stream, loaded as the player loads it before playing.
        std::atomic<int> streamCalls{0};
        auto asset = AudioAsset::assetWithURL(engine, *TrackRecord(track).url());
        // The completion comes on the media thread: count it on the main queue,
        // which also wakes the wait below.
        asset->loadValuesAsynchronouslyForKeys({"playable"},
                                               [&] { world.queue.post([&] { ++streamCalls; }); });

        auto allDone = [&] {
            for (const auto& out : answers) {
                if (out->calls == 0) return false;
            }
            return download->calls > 0 && photo->calls > 0 && streamCalls > 0;
        };
        if (!world.queue.runUntil(allDone, 45.0)) {
            std::string silent;
            for (std::size_t i = 0; i < answers.size(); ++i) {
                if (answers[i]->calls == 0) silent += rows[i].name + " ";
            }
            if (download->calls == 0) silent += "download ";
            if (photo->calls == 0) silent += "photo ";
            if (streamCalls == 0) silent += "stream ";
            FAIL() << "never reported: " << silent;
        }
        std::printf("MATRIX reported after %lld ms\n", static_cast<long long>(clock.elapsed()));
        // Nothing reports twice.
        world.queue.runUntil([] { return false; }, 0.3);

        for (std::size_t i = 0; i < rows.size(); ++i) {
            check(rows[i].name, *answers[i], fault.api, fault.apiCode);
        }

        check("download", *download, fault.download, 0);
        // The folder holds the earlier file list, and the new MP3 only when
        // it was kept, whole; no temporary file is left.
        const files::Path mp3 = world.path(aid + ".mp3");
        std::vector<std::string> aids;
        const auto stored = world.store->readOfflineList();
        for (const auto& item : stored ? stored->asList() : std::span<const json::Value>()) {
            aids.push_back(*TrackRecord(item).aidText());
        }
        const std::string keptAid = *TrackRecord(kept).aidText();
        if (download->succeeded) {
            EXPECT_EQ(aids, (std::vector<std::string>{keptAid, aid}));
            if (fault.name != "not JSON") {
                EXPECT_EQ(files::readAll(mp3).value_or(""), wholeBody);
            }
        } else {
            EXPECT_EQ(aids, std::vector<std::string>{keptAid});
            EXPECT_FALSE(files::exists(mp3));
            EXPECT_EQ(world.overlayText(), "Error download file ");
        }
        EXPECT_TRUE(world.shared.downloads.empty());
        EXPECT_TRUE(world.shared.downloadsStatus.empty());
        for (const std::string& name : files::list(world.shared.documentsDirectory)) {
            EXPECT_TRUE(name == "offline.json" || name == aid + ".mp3") << "left behind: " << name;
        }

        check("photo", *photo, fault.photo, 0);
        EXPECT_EQ(shownAnImage, photo->hasValue)
            << "the view shows an image only when one arrived whole";

        ErrorRecord streamError;
        const KeyValueStatus status = asset->statusOfValueForKey("playable", &streamError);
        EXPECT_EQ(streamCalls.load(), 1);
        EXPECT_TRUE(status == KeyValueStatus::Loaded || status == KeyValueStatus::Failed)
            << int(status);
        if (fault.name == "status 500" || fault.name == "status 404") {
            EXPECT_EQ(status, KeyValueStatus::Failed);
        }
        if (fault.name == "no length") {
            EXPECT_EQ(status, KeyValueStatus::Loaded);
        }
        std::printf("MATRIX | %-24s | %s\n", "stream",
                    status == KeyValueStatus::Loaded
                        ? "loaded"
                        : ("failed: " + streamError.description).c_str());
        ++round_;
        std::fflush(stdout);
    }
}

}  // namespace
}  // namespace plastinka
