// Streams, downloads, cover art and plays.
#include <chrono>

#include "Call.h"
#include "Context.h"
#include "CoverArt.h"
#include "Handlers.h"
#include "Ids.h"

namespace plastinka::service::subsonic {
namespace {

// The aid of one of the caller's own songs, or error 70.
int64_t ownSong(Call& call, int64_t aid) {
    // Looks up the recording and accepts it only when it belongs to the calling user. A missing
    // song and another account's song both give the same error 70, so other users' songs look
    // absent rather than forbidden.
    const auto recording = call.ctx.store.recording(aid);
    if (!recording || recording->ownerId != call.caller.userId) {
        throw ApiError{errors::kNotFound, "Song not found"};
    }
    return aid;
}

}  // namespace

// The ownership check on the id runs before the other parameters are checked, so an unknown song
// reports error 70 even when maxBitRate is also bad. Both the stream and download calls reach this
// handler.
void stream(Call& call) {
    const int64_t aid = ownSong(call, call.id("id", kSong));
    // Each file is sent as it is: format=raw, any other format and any
    // maxBitRate alike (there is no transcoding). The values are still
    // checked, so nonsense is refused rather than ignored.
    call.integer("maxBitRate", 0, 0, 100000);
    call.integer("timeOffset", 0, 0, 1 << 30);
    // Only the length of format is checked. A value longer than 16 bytes is refused with error 0,
    // and any shorter value is accepted and has no effect on what is sent.
    if (const auto format = call.optional("format"); format && format->size() > 16) {
        throw ApiError{errors::kGeneric, "Unknown format"};
    }
    // The first capture group of the matched request path says which call was made. For
    // "download", the same bytes go out with Content-Disposition set to attachment.
    if (call.http.matches[1].str() == "download") {
        call.res.set_header("Content-Disposition", "attachment");
    }
    // A file from the music library is preferred. If there is no library, or it has no file for
    // this aid, the code falls through to the generated tone below. If a library file exists but
    // serveMusicFile reports failure, the call gives error 70 and does not fall back to the tone.
    if (call.ctx.library) {
        if (const auto file = call.ctx.library->fileFor(aid)) {
            if (!serveMusicFile(*file, call.http, call.res)) {
                throw ApiError{errors::kNotFound, "The file cannot be read"};
            }
            call.answered = true;
            return;
        }
    }
    // Without a library file, the song is sent as audio/mpeg bytes produced by ctx.tones for this
    // aid.
    serveBytes(*call.ctx.tones.mp3(aid), "audio/mpeg", call.http, call.res);
    call.answered = true;
}

// The id is tried as a song, then an album, then an artist, then a playlist id. A song must be the
// caller's own. Albums and artists are resolved to a cover track through the catalogue for the
// caller. A playlist must be the caller's album, and its first listed recording (offset 0, count
// 1) is used. An id of none of these kinds leaves aid empty, which ends in "No cover art".
void getCoverArt(Call& call) {
    const std::string id = call.required("id");
    const int64_t size = call.integer("size", 0, 1, 3000);
    const int64_t owner = call.caller.userId;
    std::optional<int64_t> aid;
    if (const auto song = parseId(id, kSong)) {
        aid = ownSong(call, *song);
    } else if (const auto album = parseId(id, kAlbum)) {
        aid = call.ctx.catalogue.coverTrackOfAlbum(owner, *album);
    } else if (const auto artist = parseId(id, kArtist)) {
        aid = call.ctx.catalogue.coverTrackOfArtist(owner, *artist);
    } else if (const auto playlist = parseId(id, kPlaylist)) {
        const auto album = call.ctx.store.album(*playlist);
        if (album && album->ownerId == owner) {
            const auto first = call.ctx.store.list(owner, *playlist, 0, 1);
            if (!first.empty()) aid = first.front().aid;
        }
    }
    std::optional<Picture> picture;
    // Art comes only from the chosen track's library file. Songs served as generated tones have
    // none, so without a library every request ends in error 70.
    if (aid && call.ctx.library) {
        if (const auto file = call.ctx.library->fileFor(*aid)) {
            picture = pictureOf(file->path, call.ctx.library->root());
        }
    }
    if (!picture) throw ApiError{errors::kNotFound, "No cover art"};
    if (size > 0) {
        // If scaledToFit returns nothing, the unscaled picture is sent rather than failing. When
        // size is 0, no scaling is tried at all.
        if (auto scaled = scaledToFit(*picture, static_cast<int>(size)))
            picture = std::move(scaled);
    }
    call.res.set_header("Cache-Control", "max-age=3600");
    call.res.set_content(picture->bytes, picture->contentType);
    call.answered = true;
}

// The id and time values are paired by position. If there are fewer times than ids, the remaining
// ids are recorded at the current time. Extra times are ignored.
void scrobble(Call& call) {
    const auto ids = call.all("id");
    if (ids.empty())
        throw ApiError{errors::kMissingParameter, "Required parameter 'id' is missing"};
    const auto times = call.all("time");
    // A "now playing" note (submission=false) changes no counts.
    if (!call.flag("submission", true)) {
        for (const std::string& id : ids) {
            const auto aid = parseId(id, kSong);
            if (!aid) throw ApiError{errors::kNotFound, "Song not found"};
            ownSong(call, *aid);
        }
        return;
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto aid = parseId(ids[i], kSong);
        if (!aid) throw ApiError{errors::kNotFound, "Song not found"};
        int64_t when = now;
        if (i < times.size()) {
            int64_t ms = 0;
            const std::string& t = times[i];
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), ms);
            // A time must be a whole, non-negative decimal number of milliseconds. Signs,
            // fractions and trailing text are all refused with error 0.
            if (ec != std::errc() || end != t.data() + t.size() || ms < 0) {
                throw ApiError{errors::kGeneric,
                               "Parameter 'time' must be milliseconds since 1970"};
            }
            // Milliseconds are truncated to seconds; for example, 1500 becomes 1. A time later
            // than now is clamped to now.
            when = std::min(ms / 1000, now);
        }
        // A false result from recordPlay is reported as error 70 for the song at this position.
        if (!call.ctx.catalogue.recordPlay(call.caller.userId, *aid, when)) {
            throw ApiError{errors::kNotFound, "Song not found"};
        }
    }
}

}  // namespace plastinka::service::subsonic
