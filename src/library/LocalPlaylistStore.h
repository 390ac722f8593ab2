#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/Value.h"
#include "platform/Files.h"

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core

namespace plastinka::inline library {

// The playlists kept on this computer: the index file offline_pl.json (an
// array of {"title", "album_id"}) and one content file per playlist,
// "<documentsDirectory>/<album_id>.json", holding its track records in order.
//
// Every operation reads and writes whole files on the main thread and keeps
// the shared in-memory copies (localAlbumsJSON, tempAlbumArray,
// audioGetJSON) equal to what is stored:
// - identifiers are made here (a UUID: letters, digits and "-") and checked
//   again before one becomes a file name; an unsafe one is refused with a log
//   line and nothing is written;
// - a file that exists but does not hold what it should is renamed aside
//   ("NAME.unreadable-<UTC>", logged) before it is replaced, never lost;
// - files are replaced atomically; a failed write is logged with the path and
//   the reason and the in-memory copy is read again from the file.
class LocalPlaylistStore {
  public:
    explicit LocalPlaylistStore(Shared& shared);

    // localAlbumsJSON = the index as stored (an empty list when absent or
    // unreadable). Entries without a safe "album_id" string are still shown
    // by the playlists screen but cannot be opened.
    void loadLocalPlaylists();

    // Appends a playlist named `name` (as typed; empty names are refused) to
    // the index read afresh from the file. No content file is made. Returns
    // the new identifier, or nothing when the index could not be written.
    std::optional<std::string> addLocalPlaylist(std::string_view name);

    // Removes the first entry of the index (read afresh) with this
    // identifier and deletes its content file. An entry whose identifier is
    // unfit for a file name is removed too, but no file is touched. False
    // when the index could not be written (the content file is then kept).
    bool removeLocalPlaylist(std::string_view albumId);

    // tempAlbumArray = the playlist's records (an empty list when the file is
    // absent or unreadable, or the identifier unsafe).
    void loadPlaylistContent(std::string_view albumId);

    // Appends `record` to tempAlbumArray and stores it as the content of
    // plSomeId (logs "f_path: <path>"). The same record may be added again.
    // The caller (the track list) reloads its rows afterwards.
    bool appendPlaylistItem(const json::Value& record);

    // Moves one record of audioGetJSON (the open playlist) from `fromIndex`
    // to `toIndex` (logs "fromIndex: %d   toIndex: %d "), stores the result
    // as the content of plSomeId and opens the playlist again, so
    // tempAlbumArray and audioGetJSON hold what is stored.
    bool movePlaylistItem(int fromIndex, int toIndex);

    // Removes the first record of audioGetJSON whose aid (as decimal text)
    // equals `aid`, stores the rest and opens the playlist again.
    bool removePlaylistItem(std::string_view aid);

    // The content file of a playlist, or nothing for an unsafe identifier.
    std::optional<files::Path> contentPath(std::string_view albumId) const;
    files::Path indexPath() const;

    // A fresh identifier in UUID form ("1B4E28BA-2FA1-11D2-883F-0016D3CCA427").
    static std::string makeIdentifier();
    // Whether `id` may become a file name: 1–64 letters, digits and "-".
    static bool isSafeIdentifier(std::string_view id);

    // How the open playlist is shown again after a move or a removal (the
    // playlists screen sets it to its getAlbum). Without one, the store reads
    // the playlist into tempAlbumArray and audioGetJSON itself.
    void setReopenPlaylist(std::function<void(const std::string& albumId)> reopen) {
        reopen_ = std::move(reopen);
    }

  private:
    // The records of a content file or the entries of the index; nothing
    // when the file is absent. A file that exists but is not a JSON array is
    // moved aside (and logged) and reads as an empty list.
    // `bytes`, when given, receives the file's bytes when it was read.
    std::optional<json::Value> readList(const files::Path& path, std::string* bytes = nullptr);
    bool writeList(const files::Path& path, const json::Value& list);
    bool writeBytes(const files::Path& path, const std::string& bytes);
    // After a change of the open playlist: read it again from its file and
    // show it (through the playlists screen when there is one).
    void reopenPlaylist();

    // What a content file was when the store last read or wrote it, and the
    // list and bytes it then held: while both still match, appending needs no
    // re-read, and the new record's bytes are added to the stored ones.
    struct Stamp {
        files::Path path;
        long long size = -1, device = -1, inode = -1, mtimeSeconds = -1, mtimeNanoseconds = -1;
        json::Value list;
        std::string bytes;
        bool operator==(const Stamp& other) const;
    };
    static std::optional<Stamp> stampOf(const files::Path& path);
    void remember(const files::Path& path, const json::Value& list, std::string bytes);

    Shared& shared_;
    std::function<void(const std::string&)> reopen_;
    std::optional<Stamp> contentStamp_;
};

}  // namespace plastinka::library
