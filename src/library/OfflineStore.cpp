/*
 * Downloads track recordings over HTTP into temporary files and commits each finished one as a
 * per-aid file in the documents directory. It also keeps offline.json, the list of downloaded
 * records, and clears the cached files. startTrackDownload marks the url in Shared::downloads and
 * downloadsStatus and registers a RunningDownload under a fresh id. The operation's callbacks then
 * reach Impl::finish through a weak handle. finish moves the temporary file into place, appends
 * the record to the list and clears the url from Shared. Observers hear of starts, finishes and
 * progress.
 */
#include "library/OfflineStore.h"

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "core/ServiceConfig.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "library/OfflineStoreTempFile.h"
#include "library/TrackFile.h"
#include "library/TrackRecord.h"
#include "net/HTTPClient.h"
#include "platform/Log.h"
#include "views/RnProgressHUD.h"

namespace plastinka::inline library {
namespace {

// Shown through the HUD when a download begins.
const QString kStartedStatus = QStringLiteral("Загружаем трек...");
const QString kFailedStatus = QStringLiteral("Error download file ");
// How long the failure status stays before it closes by itself.
constexpr double kFailedStatusSeconds = 2.0;

// Deletes one file (or link) while clearing the cache; a missing entry is
// nothing to do and a folder is left alone, so a mistaken name can never take
// a whole tree with it.
void removeCachedFile(const files::Path& path, OfflineStore::CacheClearing& result) {
    struct stat info {};
    // lstat describes a link itself, so a link is judged as a file rather than as the folder it
    // may point to. An entry that cannot be stat'ed is skipped silently.
    if (::lstat(path.c_str(), &info) != 0) return;
    std::string name = path.filename().string();
    if (S_ISDIR(info.st_mode)) {
        log::warning("clear cache: " + path.string() + " is a folder, left alone");
        return;
    }
    std::string why;
    if (files::remove(path, &why)) {
        result.removed.push_back(name);
    } else {
        log::warning("clear cache: " + why);
        result.failed.push_back(name);
    }
}

}  // namespace

// One running download: what it needs to finish, and what identifies it, so
// that a late progress report of an earlier download of the same url is not
// taken for this one's.
struct RunningDownload {
    // Taken from Impl::nextId, so successive downloads of the same url carry different ids.
    std::uint64_t id = 0;
    json::Value record;
    std::string aid;
    std::shared_ptr<HTTPClient> client;
    std::shared_ptr<HTTPRequestOperation> operation;
    std::shared_ptr<DownloadTempFile> file;
};

struct OfflineStore::Impl {
    Impl(Shared& shared, const Services& services) : shared(shared), services(services) {}

    Shared& shared;
    const Services services;  // a copy: the bundle may be a temporary of its maker
    std::function<void(const DownloadChange&)> changedObserver;
    std::function<void()> progressObserver;
    // At most one entry per url. startTrackDownload refuses a url that Shared::downloads still
    // holds.
    std::map<std::string, RunningDownload> running;  // by url
    std::uint64_t nextId = 1;
    // Lets progress reports posted from the network thread find out that the
    // store is gone.
    std::shared_ptr<Impl*> self = std::make_shared<Impl*>(this);

    files::Path offlineJsonPath() const {
        return shared.offline_json_path.empty() ? shared.documentsDirectory / "offline.json"
                                                : files::Path(shared.offline_json_path);
    }

    // The list as stored, for a change: a file that does not parse (or is
    // not a list) is moved aside first, so that rewriting it loses nothing.
    std::vector<json::Value> readForChange();
    bool write(const std::vector<json::Value>& records);
    bool append(const json::Value& record);

    void downloadsChanged(const DownloadChange& change) {
        if (changedObserver) changedObserver(change);
    }
    void finish(const std::string& url, std::uint64_t id, std::optional<ErrorRecord> failure);
    void showFailure();
};

void OfflineStore::Impl::showFailure() {
    if (!services.hud) return;
    services.hud->show();
    services.hud->dismissWithError(kFailedStatus, kFailedStatusSeconds);
}

std::vector<json::Value> OfflineStore::Impl::readForChange() {
    const files::Path path = offlineJsonPath();
    std::vector<json::Value> records;
    // The cached list is cleared first and set again only when the file parses as a list.
    shared.audioOfflineJSON.reset();
    if (!files::exists(path)) return records;
    std::string readError;
    auto bytes = files::readAll(path, &readError);
    // An existing but empty file holds nothing to keep, so it is not moved aside.
    if (bytes && bytes->empty()) return records;  // nothing to lose
    std::optional<json::Value> list;
    if (bytes) list = json::deserialize(*bytes);
    if (list && list->isList()) {
        shared.audioOfflineJSON = list;
        records.assign(list->asList().begin(), list->asList().end());
        return records;
    }
    std::string moveError;
    if (auto aside = files::moveAside(path, &moveError)) {
        log::warning("offline list " + path.string() + " is unreadable" +
                     (bytes ? std::string() : " (" + readError + ")") + "; moved aside to " +
                     aside->string());
    } else {
        log::error("offline list " + path.string() +
                   " is unreadable and cannot be moved aside: " + moveError);
    }
    // An unreadable file yields an empty list whether or not it could be moved aside.
    return records;
}

bool OfflineStore::Impl::write(const std::vector<json::Value>& records) {
    const files::Path path = offlineJsonPath();
    ErrorRecord encodeError;
    auto bytes = json::JSONSerializer::serializer().serializeObject(
        json::Value::list(std::vector<json::Value>(records)), &encodeError);
    if (!bytes) {
        log::error("Cannot write " + path.string() + ": " + encodeError.description);
        return false;
    }
    std::string error;
    if (!files::writeAtomically(path, *bytes, &error)) {
        log::error(error);
        return false;
    }
    return true;
}

void OfflineStore::Impl::finish(const std::string& url, std::uint64_t id,
                                std::optional<ErrorRecord> failure) {
    auto it = running.find(url);
    // A callback from an earlier download of this url, or from one already finished, carries
    // another id or finds no entry, and is ignored.
    if (it == running.end() || it->second.id != id) return;
    // The entry is taken out before any file work, so nothing later finds this download as
    // running.
    RunningDownload download = std::move(it->second);
    running.erase(it);

    bool kept = false;
    if (!failure) {
        // A transfer that reported success can still become a failure when the temporary file
        // reports an incomplete body.
        if (auto problem = download.file->incompleteBody()) {
            failure = ErrorRecord{"org.plastinka.offline",
                                  -1,
                                  "The download of " + url + " is incomplete: " + *problem,
                                  {{"url", url}}};
        }
    }
    // The aid was checked when the download started.
    const files::Path target =
        trackFilePath(shared.documentsDirectory, download.aid).value_or(files::Path());
    if (!failure && target.empty()) {
        failure =
            ErrorRecord{"org.plastinka.offline", -1, "No file for the aid " + download.aid, {}};
    }
    if (!failure) {
        std::string error;
        // Committing moves the temporary file to the aid's file. On error the POSIX message
        // becomes the failure.
        if (download.file->commit(target, &error)) {
            kept = true;
        } else {
            failure = ErrorRecord{kPOSIXErrorDomain, -1, error, {{"path", target.string()}}};
        }
    }
    if (failure) {
        log::error(failureLine(*failure));
        // On any failure the temporary file is discarded, and the target is not written.
        download.file->discard();
    }

    // The url leaves both shared maps whatever the outcome, so the same track can be asked for
    // again.
    shared.downloads.erase(url);
    shared.downloadsStatus.erase(url);

    if (kept && !append(download.record)) {
        // Without its entry the recording would hide from the downloaded
        // list while still counting as downloaded: take it back, so the
        // user sees the failure and can simply ask again.
        std::string error;
        files::remove(target, &error);
        kept = false;
    }
    downloadsChanged({DownloadChange::Kind::Finished, download.record, kept});
    // The failure HUD shows for every outcome that kept no file, including an append to
    // offline.json that failed.
    if (!kept) showFailure();
}

OfflineStore::OfflineStore(Shared& shared, const Services& services)
    : impl_(std::make_unique<Impl>(shared, services)) {
    if (!shared.documentsDirectory.empty()) {
        // Temporaries left by earlier runs are removed when the store is made, but only when a
        // documents directory is known.
        DownloadTempFile::removeStaleTemporaries(shared.documentsDirectory);
    }
}

OfflineStore::~OfflineStore() {
    *impl_->self = nullptr;
    // Running downloads stop; their temporary files go with their streams.
    for (auto& [url, download] : impl_->running) download.operation->cancel();
}

bool OfflineStore::startTrackDownload(const json::Value& record) {
    Impl& d = *impl_;
    const TrackRecord track(record);
    const auto aid = track.aidText();
    const auto url = track.url();
    // The aid must be a decimal number, because it names the downloaded file.
    if (!track.hasDecimalAid()) {
        log::warning("download refused: the aid \"" + aid.value_or("") +
                     "\" is not a decimal number, so it cannot name a file");
        return false;
    }
    if (!url) {
        log::warning("download refused: the track " + *aid + " has no address");
        return false;
    }
    // A url already downloading is refused without any message.
    if (d.shared.downloads.count(*url)) return false;

    if (d.services.hud) d.services.hud->showSuccessWithStatus(kStartedStatus);
    // The url is marked in Shared with 0 percent before the request starts, so observers see the
    // new download at once.
    d.shared.downloads[*url] = record;
    d.shared.downloadsStatus[*url] = 0;
    d.downloadsChanged({DownloadChange::Kind::Started, record, false});

    HTTPClientOptions options;
    // This client does not monitor reachability. It uses the configured CA file when a config
    // exists.
    options.monitorReachability = false;
    if (d.services.config) options.caFile = d.services.config->caFile;
    auto client = std::make_shared<HTTPClient>(*d.services.mainQueue, *url, options);
    URLRequest request = client->requestWithMethod("GET", "");

    RunningDownload download;
    download.id = d.nextId++;
    download.record = record;
    download.aid = *aid;
    download.client = client;
    // The body streams into a temporary file in the documents directory, keyed by the aid.
    download.file = std::make_shared<DownloadTempFile>(d.shared.documentsDirectory, *aid);

    const std::uint64_t id = download.id;
    std::weak_ptr<Impl*> weak = d.self;
    auto operation = client->HTTPRequestOperationWithRequest(
        std::move(request),
        [weak, url = *url, id](HTTPRequestOperation&, const ResponseValue&) {
            if (auto self = weak.lock(); self && *self) (*self)->finish(url, id, std::nullopt);
        },
        [weak, url = *url, id](HTTPRequestOperation&, const ErrorRecord& error) {
            if (auto self = weak.lock(); self && *self) (*self)->finish(url, id, error);
        });
    operation->setOutputStream(download.file);
    // Network thread: post only changes of the whole percentage, applied on
    // the main thread while this very download is still running.
    auto lastPercent = std::make_shared<std::atomic<int>>(0);
    MainQueue* queue = d.services.mainQueue;
    operation->setDownloadProgressBlock(
        [weak, url = *url, id, lastPercent, queue](std::uint64_t, std::int64_t received,
                                                   std::int64_t expected) {
            const int percent = percentage(received, expected);
            // exchange stores the new percentage and returns the old one. An unchanged whole
            // percentage posts nothing. Example: reports at 50.2% and 50.9% both give 50, so only
            // the first posts.
            if (lastPercent->exchange(percent) == percent) return;
            queue->post([weak, url, id, percent] {
                auto self = weak.lock();
                if (!self || !*self) return;
                Impl& impl = **self;
                auto it = impl.running.find(url);
                // The percentage applies only while this same download is still registered, so a
                // late report cannot overwrite the status of a newer download of the url.
                if (it == impl.running.end() || it->second.id != id) return;
                if (!impl.shared.downloads.count(url)) return;
                impl.shared.downloadsStatus[url] = percent;
                if (impl.progressObserver) impl.progressObserver();
            });
        });
    download.operation = operation;
    // The download is registered before start, so any callback of the operation finds its entry.
    d.running[*url] = std::move(download);
    operation->start();
    return true;
}

bool OfflineStore::Impl::append(const json::Value& record) {
    std::vector<json::Value> records = readForChange();
    records.push_back(record);
    return write(records);
}

bool OfflineStore::appendOfflineTrack(const json::Value& record) { return impl_->append(record); }

bool OfflineStore::removeOfflineTrack(std::string_view aid) {
    Impl& d = *impl_;
    std::vector<json::Value> records = d.readForChange();
    for (auto it = records.begin(); it != records.end(); ++it) {
        // Only the first record with this aid is removed. The list is written back even when none
        // matched.
        if (TrackRecord(*it).aidText() == aid) {
            log::info("founded " + std::string(aid));
            records.erase(it);
            break;
        }
    }
    return d.write(records);
}

std::optional<json::Value> OfflineStore::readOfflineList() {
    Impl& d = *impl_;
    std::optional<std::string> bytes = files::readAll(d.offlineJsonPath());
    ErrorRecord error;
    std::optional<json::Value> list =
        json::JSONDeserializer::deserializer().deserialize(bytes ? &*bytes : nullptr, &error);
    if (!list) {
        log::info("Error Code:" + std::to_string(error.code) + "-" + error.description);
    } else if (!list->isList()) {
        list.reset();  // no records to show, and no rows to count
    }
    // The cache becomes whatever was read, which is nothing on failure.
    d.shared.audioOfflineJSON = list;
    return list;
}

bool OfflineStore::isDownloaded(std::string_view aid) const {
    // An aid that names no file counts as not downloaded. mp3Path logs why.
    auto path = mp3Path(aid);
    return path && files::exists(*path);
}

std::optional<files::Path> OfflineStore::mp3Path(std::string_view aid) const {
    auto path = trackFilePath(impl_->shared.documentsDirectory, aid);
    if (!path) {
        log::warning("the aid \"" + std::string(aid) +
                     "\" is not a decimal number, so it names no file");
    }
    return path;
}

void OfflineStore::removeTrackFile(std::string_view aid) {
    auto path = mp3Path(aid);
    if (!path) return;
    std::string error;
    if (!files::remove(*path, &error)) log::warning(error);
}

OfflineStore::CacheClearing OfflineStore::clearCache() {
    CacheClearing result;
    const files::Path folder = impl_->shared.documentsDirectory;
    if (!folder.empty()) {
        // Only entries with the .mp3 extension and the offline list itself are removed. Other
        // files in the folder stay.
        for (const std::string& name : files::list(folder)) {
            // The extension as the file system sees it: ".mp3" alone is a
            // hidden file without one.
            if (files::Path(name).extension() == ".mp3") removeCachedFile(folder / name, result);
        }
        removeCachedFile(impl_->offlineJsonPath(), result);
    }
    // The cached list is emptied even when some removals failed. Those failures are reported in
    // result.failed.
    impl_->shared.audioOfflineJSON = json::Value::list(std::vector<json::Value>{});
    return result;
}

int OfflineStore::percentage(std::int64_t received, std::int64_t expected) {
    // An unknown or zero size gives 0. Example: 512 of 1024 bytes gives 50, and 999 of 1000 gives
    // 99, because the fraction is dropped.
    if (expected <= 0 || received <= 0) return 0;
    const float percent = 100.0f * static_cast<float>(received) / static_cast<float>(expected);
    // Receiving more than expected is capped at 100.
    if (!(percent < 100.0f)) return 100;
    return static_cast<int>(percent);  // the fraction is dropped
}

void OfflineStore::setDownloadsChangedObserver(
    std::function<void(const DownloadChange&)> observer) {
    impl_->changedObserver = std::move(observer);
}

void OfflineStore::setProgressObserver(std::function<void()> observer) {
    impl_->progressObserver = std::move(observer);
}

}  // namespace plastinka::library
