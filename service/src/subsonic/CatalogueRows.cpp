/*
 * Turns the catalogue's query rows into the API's song and album objects by reading columns by
 * position. song expects the order of kSongColumns and album the order of kAlbumById, so a change
 * to either list needs the same change to the reads here. Zero numbers, empty text and NULL marks
 * are left out of the object, and times go through isoTime as UTC.
 */
#include "CatalogueRows.h"

#include <ctime>

#include "AudioFormat.h"
#include "Ids.h"

namespace plastinka::service::subsonic::rows {

std::string isoTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r breaks the time down as UTC, and the milliseconds are always written as zero.
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
    return text;
}

Json song(const Statement& s) {
    Json o = Json::object();
    const int64_t aid = s.integer(0);
    // A recording with no library file has NULL in the LEFT JOIN column and is treated as mp3 with
    // the audio/mpeg type.
    const std::string extension = s.isNull(10) ? std::string("mp3") : s.text(10);
    const auto format = formatForExtension(extension);
    o["id"] = makeId(kSong, aid);
    o["parent"] = makeId(kAlbum, s.integer(16));
    o["isDir"] = false;
    o["title"] = s.text(1);
    o["album"] = s.text(17);
    o["artist"] = s.text(2);
    // Zero here means unknown, so the member is left out.
    if (s.integer(4) > 0) o["track"] = s.integer(4);
    if (s.integer(6) > 0) o["year"] = s.integer(6);
    if (!s.textView(7).empty()) o["genre"] = s.text(7);
    o["coverArt"] = makeId(kSong, aid);
    if (s.integer(8) > 0) o["size"] = s.integer(8);
    o["contentType"] = format ? format->contentType : "audio/mpeg";
    o["suffix"] = extension;
    o["duration"] = s.integer(3);
    if (s.integer(9) > 0) o["bitRate"] = s.integer(9);
    // The path inside the music folder, for display only: nothing is ever
    // read by a path a client sends.
    o["path"] = s.isNull(11) ? s.text(2) + "/" + s.text(1) + "." + extension : s.text(11);
    if (s.integer(13) > 0) o["playCount"] = s.integer(13);
    if (!s.isNull(14)) o["played"] = isoTime(s.integer(14));
    if (s.integer(5) > 0) o["discNumber"] = s.integer(5);
    o["created"] = isoTime(s.integer(12));
    if (!s.isNull(15)) o["starred"] = isoTime(s.integer(15));
    o["albumId"] = makeId(kAlbum, s.integer(16));
    o["artistId"] = makeId(kArtist, s.integer(18));
    o["type"] = "music";
    o["mediaType"] = "song";
    o["isVideo"] = false;
    return o;
}

Json album(const Statement& s) {
    Json o = Json::object();
    o["id"] = makeId(kAlbum, s.integer(0));
    o["name"] = s.text(1);
    o["artist"] = s.text(3);
    o["artistId"] = makeId(kArtist, s.integer(2));
    o["coverArt"] = makeId(kAlbum, s.integer(0));
    // Columns 8 to 11 are aggregates over the album's tracks: the count, total duration, total
    // plays and latest play.
    o["songCount"] = s.integer(8);
    o["duration"] = s.integer(9);
    if (s.integer(10) > 0) o["playCount"] = s.integer(10);
    if (!s.isNull(11)) o["played"] = isoTime(s.integer(11));
    o["created"] = isoTime(s.integer(6));
    if (!s.isNull(7)) o["starred"] = isoTime(s.integer(7));
    if (s.integer(4) > 0) o["year"] = s.integer(4);
    if (!s.textView(5).empty()) o["genre"] = s.text(5);
    return o;
}

}  // namespace plastinka::service::subsonic::rows
