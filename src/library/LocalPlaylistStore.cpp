/*
 * Keeps the local playlists in JSON files: an index of {title, album_id} entries and one content
 * file per playlist, named after its identifier. readListFile sorts a file into absent, read or
 * unreadable; readList builds on it for rewrites, moving an unreadable file aside first, and
 * writeList or writeBytes then replace the file atomically. Each change mirrors the stored result
 * into Shared (localAlbumsJSON, tempAlbumArray, audioGetJSON). When a write fails, it reloads that
 * copy from the file. Appending keeps a Stamp of the content file as last read or written, so an
 * unchanged file is neither re-read nor re-serialized in full.
 */
#include "library/LocalPlaylistStore.h"

#include <sys/stat.h>

#include <QUuid>
#include <utility>
#include <vector>

#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "library/MoveArray.h"
#include "platform/Log.h"

namespace plastinka::inline library {

namespace {

// An identifier or aid as the files and the service give it: a string's
// text, a number's decimal text, "" for anything else.
std::string idText(const json::Value* value) {
    // A missing key gives "" here, so it matches no identifier that callers compare it with,
    // unless that identifier is itself empty.
    if (value == nullptr) return {};
    // A number comes back as its text form, so an aid stored as 42 and one stored as "42" compare
    // equal.
    if (value->isString() || value->isNumber()) return value->textForm();
    return {};
}

// Copies the elements out so callers can erase, insert or push and then build a new list value
// from the vector.
std::vector<json::Value> itemsOf(const json::Value& list) {
    auto items = list.asList();
    return std::vector<json::Value>(items.begin(), items.end());
}

json::Value emptyList() { return json::Value::list(std::vector<json::Value>{}); }

// Absent means the file does not exist, which is not an error. Unreadable means it exists but
// could not be read, or is not a JSON array.
enum class ReadState { Absent, Read, Unreadable };

struct ReadResult {
    ReadState state = ReadState::Absent;
    json::Value list;   // the list when Read, else an empty list
    std::string bytes;  // the file's bytes when Read
    std::string reason;
};

// In every state, result.list holds a usable list: empty unless the state is Read. Callers can
// therefore take .list without checking the state, as loadLocalPlaylists does.
ReadResult readListFile(const files::Path& path) {
    ReadResult result;
    result.list = emptyList();
    if (!files::exists(path)) return result;
    std::string error;
    auto bytes = files::readAll(path, &error);
    if (!bytes) {
        result.state = ReadState::Unreadable;
        result.reason = error;
        return result;
    }
    ErrorRecord parseError;
    auto value = json::deserialize(*bytes, &parseError);
    // Valid JSON that is not an array, such as an object, counts as unreadable too. Its reason
    // then says so, and does not carry the parser's description.
    if (!value || !value->isList()) {
        result.state = ReadState::Unreadable;
        result.reason = value ? "not a JSON array" : "not JSON: " + parseError.description;
        return result;
    }
    result.state = ReadState::Read;
    result.list = std::move(*value);
    // The raw bytes are kept only for a successful read. appendPlaylistItem extends them instead
    // of serializing the whole list again.
    result.bytes = std::move(*bytes);
    return result;
}

// The bytes of a JSON array with one more element at its end, made from the
// array's stored bytes and the new element's, so that appending to a long
// playlist does not write every record anew. Nothing when the stored bytes
// do not end the way a non-empty array does.
std::optional<std::string> appendedArray(const std::string& bytes, const std::string& element) {
    // Finds the last non-whitespace byte, which must be the closing bracket. Example: for
    // `[{"a":1}]\n` with element `{"b":2}`, end is 8, bytes 0..7 are kept, and the result is
    // `[{"a":1},{"b":2}]`. The leading comma is why the caller only uses this for a non-empty
    // array: "[]" would turn into "[,x]".
    const auto end = bytes.find_last_not_of(" \t\r\n");
    if (end == std::string::npos || bytes[end] != ']') return std::nullopt;
    std::string result;
    // Room for the kept prefix, the element, the comma and the closing bracket.
    result.reserve(end + element.size() + 2);
    result.append(bytes, 0, end);
    result += ',';
    result += element;
    result += ']';
    return result;
}

}  // namespace

LocalPlaylistStore::LocalPlaylistStore(Shared& shared) : shared_(shared) {}

files::Path LocalPlaylistStore::indexPath() const {
    // A path configured in Shared takes precedence. Otherwise the index lives in the documents
    // directory.
    if (!shared_.offline_pl_json_path.empty()) return shared_.offline_pl_json_path;
    return shared_.documentsDirectory / "offline_pl.json";
}

std::optional<files::Path> LocalPlaylistStore::contentPath(std::string_view albumId) const {
    // The identifier becomes part of a file name, so only one that passes isSafeIdentifier yields
    // a path. Separators, dots and other characters are kept out of it.
    if (!isSafeIdentifier(albumId)) return std::nullopt;
    return shared_.documentsDirectory / (std::string(albumId) + ".json");
}

std::string LocalPlaylistStore::makeIdentifier() {
    // The braceless, upper-cased UUID string is 36 characters of hex digits and hyphens, so it
    // always passes isSafeIdentifier.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

bool LocalPlaylistStore::isSafeIdentifier(std::string_view id) {
    // The empty string and anything longer than 64 characters are refused before the characters
    // are checked.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Reads a list file for a rewrite: an unreadable file is moved aside first so
// that the rewrite cannot lose it. Nothing when it could not be moved.
std::optional<json::Value> LocalPlaylistStore::readList(const files::Path& path,
                                                        std::string* bytes) {
    ReadResult read = readListFile(path);
    // When the file was absent or unreadable, *bytes receives an empty string. Callers read that
    // as "no stored bytes to extend".
    if (bytes != nullptr) *bytes = std::move(read.bytes);
    // Absent and Read both return the list as is. An absent file therefore reads as an empty list
    // to be written out.
    if (read.state != ReadState::Unreadable) return read.list;
    std::string error;
    auto aside = files::moveAside(path, &error);
    if (!aside) {
        log::error("cannot set aside unreadable " + path.string() + ": " + error +
                   "; it is left as it is");
        // Nothing tells callers to stop. They then abort without writing, so the unreadable file
        // is never overwritten.
        return std::nullopt;
    }
    log::warning("unreadable " + path.string() + " (" + read.reason + ") moved to " +
                 aside->string());
    // Once the unreadable file is safely aside, the rewrite starts from an empty list.
    return emptyList();
}

bool LocalPlaylistStore::writeList(const files::Path& path, const json::Value& list) {
    ErrorRecord serializeError;
    auto bytes = json::JSONSerializer::serializer().serializeObject(list, &serializeError);
    if (!bytes) {
        log::error("cannot write " + path.string() + ": " + serializeError.description);
        return false;
    }
    return writeBytes(path, *bytes);
}

bool LocalPlaylistStore::writeBytes(const files::Path& path, const std::string& bytes) {
    std::string error;
    if (files::writeAtomically(path, bytes, &error)) return true;
    log::error("cannot write " + path.string() + ": " + error);
    return false;
}

bool LocalPlaylistStore::Stamp::operator==(const Stamp& other) const {
    // Only the file's identity, size and modification time are compared. The cached list and bytes
    // are not part of equality.
    return path == other.path && size == other.size && device == other.device &&
           inode == other.inode && mtimeSeconds == other.mtimeSeconds &&
           mtimeNanoseconds == other.mtimeNanoseconds;
}

std::optional<LocalPlaylistStore::Stamp> LocalPlaylistStore::stampOf(const files::Path& path) {
    struct stat info {};
    // A file that cannot be stat'ed, for instance because it does not exist, has no stamp.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    Stamp stamp;
    stamp.path = path;
    stamp.size = info.st_size;
    stamp.device = static_cast<long long>(info.st_dev);
    stamp.inode = static_cast<long long>(info.st_ino);
    // st_mtim carries nanoseconds, so two writes within the same second still produce different
    // stamps as long as the file system records the finer time.
    stamp.mtimeSeconds = info.st_mtim.tv_sec;
    stamp.mtimeNanoseconds = info.st_mtim.tv_nsec;
    return stamp;
}

void LocalPlaylistStore::remember(const files::Path& path, const json::Value& list,
                                  std::string bytes) {
    // The file is stamped after it was read or written. If stat fails, no stamp is kept and the
    // next append reads the file afresh.
    contentStamp_ = stampOf(path);
    if (!contentStamp_) return;
    contentStamp_->list = list;
    contentStamp_->bytes = std::move(bytes);
}

void LocalPlaylistStore::loadLocalPlaylists() {
    // Uses readListFile rather than readList: merely showing the index never moves an unreadable
    // file aside. It just shows an empty list.
    shared_.localAlbumsJSON = readListFile(indexPath()).list;
}

std::optional<std::string> LocalPlaylistStore::addLocalPlaylist(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string id = makeIdentifier();
    // The identifier is made before the index is read. The index is read from disk, not taken from
    // localAlbumsJSON, so entries written elsewhere since the last load are kept.
    auto index = readList(indexPath());
    if (!index) {
        // On failure, the in-memory index is reloaded from the file, so it still matches what is
        // stored.
        loadLocalPlaylists();
        return std::nullopt;
    }
    auto entries = itemsOf(*index);
    entries.push_back(json::Value::dictionary(
        {{"title", json::Value::string(name)}, {"album_id", json::Value::string(id)}}));
    json::Value updated = json::Value::list(std::move(entries));
    if (!writeList(indexPath(), updated)) {
        loadLocalPlaylists();
        return std::nullopt;
    }
    shared_.localAlbumsJSON = std::move(updated);
    return id;
}

bool LocalPlaylistStore::removeLocalPlaylist(std::string_view albumId) {
    // The entry goes even when its identifier is unfit for a path (a file
    // edited by hand), so the user can get rid of it; only its content file,
    // which such an identifier never named, is left alone.
    auto index = readList(indexPath());
    if (!index) {
        loadLocalPlaylists();
        return false;
    }
    // Only the first entry with a matching identifier goes. Without a match, the unchanged index
    // is still written back.
    auto entries = itemsOf(*index);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (idText(it->find("album_id")) == albumId) {
            entries.erase(it);
            break;
        }
    }
    json::Value updated = json::Value::list(std::move(entries));
    if (!writeList(indexPath(), updated)) {
        loadLocalPlaylists();
        return false;
    }
    shared_.localAlbumsJSON = std::move(updated);
    // The content file is removed only after the index was written successfully. A failed removal
    // is logged and still counts as success.
    auto content = contentPath(albumId);
    if (!content) {
        log::warning("playlist identifier \"" + std::string(albumId) +
                     "\" is not a safe file name; no content file removed");
        return true;
    }
    std::string error;
    if (!files::remove(*content, &error))
        log::error("cannot remove " + content->string() + ": " + error);
    return true;
}

void LocalPlaylistStore::loadPlaylistContent(std::string_view albumId) {
    // Cleared first, so an unsafe identifier leaves an empty playlist rather than the previous
    // one.
    shared_.tempAlbumArray = emptyList();
    auto path = contentPath(albumId);
    if (!path) {
        log::warning("playlist identifier \"" + std::string(albumId) +
                     "\" is not a safe file name; the playlist reads as empty");
        return;
    }
    ReadResult read = readListFile(*path);
    shared_.tempAlbumArray = read.list;
    // Only a read that succeeded is stamped. Otherwise the old stamp is dropped, so a later append
    // cannot reuse bytes that belong to another file.
    if (read.state == ReadState::Read)
        remember(*path, shared_.tempAlbumArray, std::move(read.bytes));
    else
        contentStamp_.reset();
}

bool LocalPlaylistStore::appendPlaylistItem(const json::Value& record) {
    // A missing plSomeId becomes "", which isSafeIdentifier refuses.
    std::string id = shared_.plSomeId.value_or("");
    auto path = contentPath(id);
    if (!path) {
        log::error("playlist identifier \"" + id + "\" is not a safe file name; nothing written");
        return false;
    }
    log::info("f_path: " + path->string());
    // The record is appended to the file's content: the list in memory when
    // it is still what the store last read or wrote there (the same list, the
    // file unchanged since), else the file read afresh.
    std::optional<json::Value> content;
    std::string stored;  // the file's bytes, when known
    auto now = stampOf(*path);
    if (contentStamp_ && now && *contentStamp_ == *now &&
        shared_.tempAlbumArray.sameAs(contentStamp_->list)) {
        content = shared_.tempAlbumArray;
        // The stamp's bytes are moved out here. Every later path replaces the stamp, either
        // through remember or through loadPlaylistContent.
        stored = std::move(contentStamp_->bytes);
    } else {
        // Fallback: reading afresh moves an unreadable file aside. The result is nothing only when
        // that move failed.
        content = readList(*path, &stored);
    }
    if (!content) {
        // The playlist is reloaded so tempAlbumArray shows what the file now holds.
        loadPlaylistContent(id);
        return false;
    }
    auto items = itemsOf(*content);
    const bool wasEmpty = items.empty();
    items.push_back(record);
    json::Value updated = json::Value::list(std::move(items));

    // The new file: the stored bytes with the record's added at the end, or
    // the whole list written out when there are no such bytes to extend.
    ErrorRecord serializeError;
    std::optional<std::string> bytes;
    // The stored bytes are extended only for a non-empty list whose bytes are known. An empty or
    // absent file is written out whole.
    if (!wasEmpty && !stored.empty()) {
        if (auto element =
                json::JSONSerializer::serializer().serializeObject(record, &serializeError))
            bytes = appendedArray(stored, *element);
    }
    // The whole list is serialized if the element could not be serialized or the stored bytes did
    // not end in ']'. serializeError then holds this attempt's error.
    if (!bytes)
        bytes = json::JSONSerializer::serializer().serializeObject(updated, &serializeError);
    if (!bytes) log::error("cannot write " + path->string() + ": " + serializeError.description);
    if (!bytes || !writeBytes(*path, *bytes)) {
        loadPlaylistContent(id);
        return false;
    }
    shared_.tempAlbumArray = std::move(updated);
    // The bytes just written become the new stamp, so a following append can extend them again
    // without reading the file.
    remember(*path, shared_.tempAlbumArray, std::move(*bytes));
    return true;
}

bool LocalPlaylistStore::movePlaylistItem(int fromIndex, int toIndex) {
    log::info("fromIndex: " + std::to_string(fromIndex) + "   toIndex: " + std::to_string(toIndex) +
              " ");
    std::string id = shared_.plSomeId.value_or("");
    auto path = contentPath(id);
    if (!path) {
        log::error("playlist identifier \"" + id + "\" is not a safe file name; nothing written");
        return false;
    }
    // The move starts from the open playlist as audioGetJSON holds it, not from the file.
    auto items = itemsOf(shared_.audioGetJSON.value_or(emptyList()));
    const int count = static_cast<int>(items.size());
    // A toIndex at or past the end is allowed: moveObjectFromIndex then appends the record.
    // Example: 3 records, move from 0 to 7 gives the order 1, 2, 0.
    if (fromIndex < 0 || fromIndex >= count || toIndex < 0) {
        log::warning("move outside the playlist ignored");
        reopenPlaylist();
        return false;
    }
    moveObjectFromIndex(items, static_cast<unsigned>(fromIndex), static_cast<unsigned>(toIndex));
    // readList only serves here to move an unreadable file aside. If it returns nothing, the write
    // is skipped. The open playlist is reopened either way, so the in-memory copies follow the
    // file.
    bool ok = readList(*path).has_value() && writeList(*path, json::Value::list(std::move(items)));
    reopenPlaylist();
    return ok;
}

bool LocalPlaylistStore::removePlaylistItem(std::string_view aid) {
    std::string id = shared_.plSomeId.value_or("");
    auto path = contentPath(id);
    if (!path) {
        log::error("playlist identifier \"" + id + "\" is not a safe file name; nothing written");
        return false;
    }
    auto items = itemsOf(shared_.audioGetJSON.value_or(emptyList()));
    for (auto it = items.begin(); it != items.end(); ++it) {
        // An empty aid matches no record. The list is then written back unchanged.
        if (!aid.empty() && idText(it->find("aid")) == aid) {
            items.erase(it);
            break;
        }
    }
    bool ok = readList(*path).has_value() && writeList(*path, json::Value::list(std::move(items)));
    reopenPlaylist();
    return ok;
}

void LocalPlaylistStore::reopenPlaylist() {
    std::string id = shared_.plSomeId.value_or("");
    // A reopen callback takes over completely. Otherwise the file is read here and the result is
    // copied into audioGetJSON.
    if (reopen_) {
        reopen_(id);
        return;
    }
    loadPlaylistContent(id);
    shared_.audioGetJSON = shared_.tempAlbumArray;
}

}  // namespace plastinka::library
