/*
 * Scans a music folder and keeps the library index in step with it. scan walks the folder with
 * Walker, compares each file's size and modification time with what the index remembers, reads
 * tags only for new or changed files, and applies the result as one transaction for changes and
 * removals followed by batches of new files. A background thread from startPeriodicScans reruns
 * scan on a timer or when rescanSoon wakes it, and stop ends it. scanMutex_ keeps two scans apart,
 * and fileFor resolves an aid to a path that must still lie inside the folder.
 */
#include "MusicLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "ServiceLog.h"

namespace fs = std::filesystem;

namespace plastinka::service {
namespace {

constexpr size_t kBatch = 500;

// Equal to the root, or continuing it after a slash, so /music-old is not inside /music.
bool isInside(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

int64_t mtimeNs(const struct stat& st) {
    // Seconds and nanoseconds as one count, e.g. 1 s and 5 ns give 1000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A file found by the walk, before its tags are read.
struct Candidate {
    std::string absolute;  // as reached (through links, if any)
    std::string relative;  // the name under the folder
    AudioFormat format;
    int64_t size;
    int64_t mtimeNs;
};

// Walks the folder: regular files with an audio extension, through links
// that stay inside it, every directory once (so link loops end).
class Walker {
  public:
    Walker(const std::string& root, ScanReport& report) : root_(root), report_(report) {}

    std::vector<Candidate> run() {
        struct stat st {};
        if (::stat(root_.c_str(), &st) != 0) {
            logLine("error", "the music folder cannot be read: " + root_);
            throw std::runtime_error("music folder unreadable");
        }
        // The root's device and inode are marked first, so a link back to the root is not walked
        // again.
        visited_.insert({st.st_dev, st.st_ino});
        // A stack of (absolute, relative) folders takes the place of recursion; the root's
        // relative name is empty.
        std::vector<std::pair<std::string, std::string>> pending{{root_, ""}};
        while (!pending.empty()) {
            auto [dir, relative] = std::move(pending.back());
            pending.pop_back();
            visit(dir, relative, pending);
        }
        return std::move(found_);
    }

  private:
    void visit(const std::string& dir, const std::string& relative,
               std::vector<std::pair<std::string, std::string>>& pending) {
        std::error_code ec;
        // skip_permission_denied and the error code keep one unreadable folder from ending the
        // scan.
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (ec) {
            logLine("warning", "skipped a folder that cannot be read: " + relative);
            ++report_.skipped;
            return;
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            // An error while listing keeps the entries read so far and drops the rest of this
            // folder.
            if (ec) break;
            const std::string name = it->path().filename().string();
            const std::string path = it->path().string();
            const std::string rel = relative.empty() ? name : relative + "/" + name;
            struct stat link {};
            // lstat looks at the entry itself, so links are told apart before they are followed.
            if (::lstat(path.c_str(), &link) != 0) continue;
            if (S_ISLNK(link.st_mode)) {
                std::error_code linkError;
                const std::string target = fs::canonical(path, linkError).string();
                // canonical resolves the whole chain of links; a broken link or one leading
                // outside the root is counted as skipped.
                if (linkError || !isInside(target, root_)) {
                    logLine("warning", "skipped a link that leads out of the folder: " + rel);
                    ++report_.skipped;
                    continue;
                }
            }
            struct stat st {};
            // stat follows the link, so a link to a folder or file inside the root is treated as
            // its target.
            if (::stat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                // The insert fails for a folder already seen by device and inode, which ends link
                // loops.
                if (visited_.insert({st.st_dev, st.st_ino}).second) pending.emplace_back(path, rel);
            } else if (S_ISREG(st.st_mode)) {
                // Only names with a known audio extension become candidates; other files are left
                // out without being counted.
                if (auto format = formatForFileName(name)) {
                    found_.push_back(Candidate{path, rel, *format, static_cast<int64_t>(st.st_size),
                                               mtimeNs(st)});
                }
            }
        }
    }

    // A reference: the string must outlive the walker; scan passes the library's own root_.
    const std::string& root_;
    ScanReport& report_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    std::vector<Candidate> found_;
};

// Reads a candidate's tags; none when it is not audio or changed meanwhile
// (the next scan takes it).
std::optional<LibraryFile> readCandidate(const Candidate& c) {
    auto tags = readTrackTags(c.absolute, c.format);
    if (!tags) {
        logLine("warning", "skipped a file that is not readable audio: " + c.relative);
        return std::nullopt;
    }
    struct stat after {};
    // Size and mtime are checked again after the tags are read; a difference means the tags may
    // come from a file being written.
    if (::stat(c.absolute.c_str(), &after) != 0 || after.st_size != c.size ||
        mtimeNs(after) != c.mtimeNs) {
        logLine("info", "skipped a file that changed while it was read: " + c.relative);
        return std::nullopt;
    }
    return LibraryFile{c.relative, c.size, c.mtimeNs, c.format.extension, std::move(*tags)};
}

// New files join the list grouped by artist and album, in disc and track
// order, so each album reads in its order.
void sortForList(std::vector<LibraryFile>& files) {
    std::sort(files.begin(), files.end(), [](const LibraryFile& a, const LibraryFile& b) {
        // std::tie compares field by field, so the path breaks ties between files with the same
        // artist, album, disc and track.
        return std::tie(a.tags.artist, a.tags.album, a.tags.disc, a.tags.track, a.path) <
               std::tie(b.tags.artist, b.tags.album, b.tags.disc, b.tags.track, b.path);
    });
}

}  // namespace

MusicLibrary::MusicLibrary(Database& db, std::string root, int64_t ownerId)
    : index_(db), ownerId_(ownerId) {
    std::error_code ec;
    // The root is kept canonical so isInside can compare it with canonical link targets and served
    // paths.
    root_ = fs::canonical(root, ec).string();
    if (ec || !fs::is_directory(root_)) throw std::runtime_error("no music folder at " + root);
}

MusicLibrary::~MusicLibrary() { stop(); }

ScanReport MusicLibrary::scan() {
    std::lock_guard<std::mutex> lock(scanMutex_);
    const auto start = std::chrono::steady_clock::now();
    ScanReport report;
    std::vector<Candidate> candidates;
    try {
        candidates = Walker(root_, report).run();
    } catch (const std::exception&) {
        // An unreadable folder (an unmounted disk, say) removes nothing.
        return report;
    }
    report.files = candidates.size();

    auto known = index_.knownFiles();
    std::vector<LibraryFile> added;
    LibraryIndex::Changes changes;
    for (const Candidate& c : candidates) {
        const auto it = known.find(c.relative);
        // Same size and mtime: the file counts as unchanged and its tags are not read again.
        // Erasing found entries from known leaves only vanished paths at the end.
        if (it != known.end() && it->second.size == c.size && it->second.mtimeNs == c.mtimeNs) {
            ++report.unchanged;
            known.erase(it);
            continue;
        }
        auto file = readCandidate(c);
        if (it != known.end()) {
            const int64_t aid = it->second.aid;
            known.erase(it);
            // A file that is no longer readable audio keeps its old record
            // until it is fixed or removed.
            if (!file) {
                ++report.skipped;
                continue;
            }
            changes.changed.emplace_back(aid, std::move(*file));
        } else if (file) {
            added.push_back(std::move(*file));
        } else {
            ++report.skipped;
        }
    }
    // Whatever is left in known was not seen in this walk and is removed.
    for (const auto& [path, file] : known) changes.removedPaths.push_back(path);
    report.changed = changes.changed.size();
    report.removed = changes.removedPaths.size();
    report.added = added.size();

    sortForList(added);
    // Batches keep each write transaction short, so readers are never held up
    // long by a large import.
    index_.apply(ownerId_, {{}, std::move(changes.changed), std::move(changes.removedPaths)});
    for (size_t i = 0; i < added.size(); i += kBatch) {
        LibraryIndex::Changes batch;
        const size_t end = std::min(added.size(), i + kBatch);
        batch.added.assign(std::make_move_iterator(added.begin() + static_cast<long>(i)),
                           std::make_move_iterator(added.begin() + static_cast<long>(end)));
        index_.apply(ownerId_, batch);
    }
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

void MusicLibrary::startPeriodicScans(int seconds) {
    // The thread holds wakeMutex_ only while waiting and drops it around scan, so rescanSoon and
    // stop are not blocked by a long scan.
    periodic_ = std::thread([this, seconds] {
        std::unique_lock<std::mutex> lock(wakeMutex_);
        while (!stopping_) {
            // Wakes after the interval, or earlier on stop or rescanSoon; the predicate also
            // catches a request made before the wait began.
            wake_.wait_for(lock, std::chrono::seconds(seconds),
                           [this] { return stopping_ || rescanRequested_; });
            if (stopping_) break;
            // Cleared before the scan, so a request made during the scan leads to one more.
            rescanRequested_ = false;
            lock.unlock();
            const ScanReport r = scan();
            if (r.added + r.changed + r.removed > 0) {
                logLine("info", "music folder rescanned: " + std::to_string(r.added) + " added, " +
                                    std::to_string(r.changed) + " changed, " +
                                    std::to_string(r.removed) + " removed");
            }
            lock.lock();
        }
    });
}

void MusicLibrary::rescanSoon() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        rescanRequested_ = true;
    }
    wake_.notify_all();
}

void MusicLibrary::stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined only when startPeriodicScans ran; the destructor calls stop, so the thread is joined
    // before the object goes.
    if (periodic_.joinable()) periodic_.join();
}

std::optional<MusicLibrary::Served> MusicLibrary::fileFor(int64_t aid) {
    const auto served = index_.fileOf(aid);
    if (!served) return std::nullopt;
    const auto format = formatForExtension(served->extension);
    if (!format) return std::nullopt;
    // Resolved again now: a link swapped since the scan must not lead out.
    std::error_code ec;
    const std::string path = fs::canonical(root_ + "/" + served->path, ec).string();
    // Besides leaving the folder, a record that resolves to the folder itself is refused.
    if (ec || !isInside(path, root_) || path == root_) return std::nullopt;
    return Served{path, *format};
}

}  // namespace plastinka::service
