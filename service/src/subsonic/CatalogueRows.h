#pragma once

// What the catalogue's queries share: the columns of a song, an album and an
// artist, and how a row becomes the API's object.
#include <string>

#include "Catalogue.h"

namespace plastinka::service::subsonic::rows {

// FROM subsonic_tracks t JOIN recordings r JOIN subsonic_albums al JOIN
// subsonic_artists ar LEFT JOIN library_files l, see kSongFrom.
constexpr const char* kSongColumns =
    "t.aid, r.title, r.artist, t.duration, t.track, t.disc, t.year, t.genre, t.size, t.bitrate, "
    "l.extension, l.path, t.created, t.play_count, t.last_played, t.starred_at, t.album_id, "
    "al.name, t.artist_id";
constexpr const char* kSongFrom =
    " FROM subsonic_tracks t JOIN recordings r ON r.aid = t.aid JOIN subsonic_albums al ON "
    "al.album_id = t.album_id LEFT JOIN library_files l ON l.aid = t.aid ";
Json song(const Statement& s);

// One album by id, with its counts (see album()).
constexpr const char* kAlbumById =
    "SELECT a.album_id, a.name, a.artist_id, ar.name, a.year, a.genre, a.created, a.starred_at, "
    "count(t.aid), coalesce(sum(t.duration), 0), coalesce(sum(t.play_count), 0), "
    "max(t.last_played) FROM subsonic_albums a JOIN subsonic_artists ar ON ar.artist_id = "
    "a.artist_id LEFT JOIN subsonic_tracks t ON t.album_id = a.album_id WHERE a.album_id = ? AND "
    "a.owner_id = ? GROUP BY a.album_id";
Json album(const Statement& s);

// Seconds since 1970 as the API's time: "2024-05-01T10:00:00.000Z".
std::string isoTime(int64_t seconds);

}  // namespace plastinka::service::subsonic::rows
