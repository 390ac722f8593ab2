// Stars on songs, albums and artists, and the starred lists.
#include "Call.h"
#include "Context.h"
#include "Ids.h"

namespace plastinka::service::subsonic {
namespace {

// Gathers every target before changing anything, so one unparsable id fails the call with error 70
// and nothing is starred. An id value is tried as a song, then an album, then an artist. If no
// targets are given, the result is error 10. Targets are then starred or unstarred in order, and a
// false result from setStarred gives error 70.
void mark(Call& call, bool starred) {
    struct Group {
        const char* key;
        std::string_view kind;
        Catalogue::Kind catalogueKind;
    };
    // id may name a song, album or artist; albumId and artistId only those.
    std::vector<std::pair<Catalogue::Kind, int64_t>> targets;
    for (const std::string& text : call.all("id")) {
        if (const auto n = parseId(text, kSong))
            targets.emplace_back(Catalogue::Kind::Song, *n);
        else if (const auto a = parseId(text, kAlbum))
            targets.emplace_back(Catalogue::Kind::Album, *a);
        else if (const auto r = parseId(text, kArtist))
            targets.emplace_back(Catalogue::Kind::Artist, *r);
        else
            throw ApiError{errors::kNotFound, "No such item"};
    }
    // albumId accepts only album ids and artistId only artist ids. A value of any other kind is
    // refused rather than reinterpreted.
    for (const Group& g : {Group{"albumId", kAlbum, Catalogue::Kind::Album},
                           Group{"artistId", kArtist, Catalogue::Kind::Artist}}) {
        for (const std::string& text : call.all(g.key)) {
            const auto n = parseId(text, g.kind);
            if (!n) throw ApiError{errors::kNotFound, "No such item"};
            targets.emplace_back(g.catalogueKind, *n);
        }
    }
    if (targets.empty())
        throw ApiError{errors::kMissingParameter, "Required parameter 'id' is missing"};
    for (const auto& [kind, n] : targets) {
        if (!call.ctx.catalogue.setStarred(call.caller.userId, kind, n, starred)) {
            throw ApiError{errors::kNotFound, "No such item"};
        }
    }
}

}  // namespace

void star(Call& call) { mark(call, true); }
void unstar(Call& call) { mark(call, false); }

void getStarred2(Call& call) {
    call.body["starred2"] = call.ctx.catalogue.starred(call.caller.userId);
}

}  // namespace plastinka::service::subsonic
