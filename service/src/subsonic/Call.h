#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Auth.h"
#include "Response.h"

namespace plastinka::service {
struct Context;
}

namespace plastinka::service::subsonic {

// One request to the Subsonic face, once its caller is known. A call fills
// `body` with the members of its answer, or answers `res` itself (a stream,
// a picture) and sets `answered`; a refusal is thrown as an ApiError.
struct Call {
    Context& ctx;
    const Params& params;
    const httplib::Request& http;
    httplib::Response& res;
    Format format;
    Caller caller;
    Json body = Json::object();
    bool answered = false;

    // The first value of a parameter; every value must be UTF-8 text.
    std::optional<std::string> optional(const char* key) const;
    std::string required(const char* key) const;  // error 10 when absent
    std::vector<std::string> all(const char* key) const;
    // A whole number within [minimum, maximum], else error 0; absent: fallback.
    int64_t integer(const char* key, int64_t fallback, int64_t minimum, int64_t maximum) const;
    bool flag(const char* key, bool fallback) const;
    // The number of a required id of this kind; error 70 for one that is not.
    int64_t id(const char* key, std::string_view kind) const;
};

using CallHandler = void (*)(Call&);

// The calls, by the file that answers them.
// BrowseCalls.cpp
void ping(Call&);
void getLicense(Call&);
void getOpenSubsonicExtensions(Call&);
void tokenInfo(Call&);
void getUser(Call&);
void getMusicFolders(Call&);
void getIndexes(Call&);
void getMusicDirectory(Call&);
void getArtists(Call&);
void getArtist(Call&);
void getAlbum(Call&);
void getSong(Call&);
void getAlbumList2(Call&);
void getRandomSongs(Call&);
void getGenres(Call&);
void search3(Call&);
// MediaCalls.cpp
void stream(Call&);
void getCoverArt(Call&);
void scrobble(Call&);
// PlaylistCalls.cpp
void getPlaylists(Call&);
void getPlaylist(Call&);
void createPlaylist(Call&);
void updatePlaylist(Call&);
void deletePlaylist(Call&);
// StarCalls.cpp
void star(Call&);
void unstar(Call&);
void getStarred2(Call&);

}  // namespace plastinka::service::subsonic
