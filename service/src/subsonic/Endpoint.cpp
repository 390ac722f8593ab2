/*
 * Dispatches /rest calls. handleRest reads the format from f, looks the call name up in a fixed
 * table, signs the caller in unless the entry says not to, and runs the handler with a Call that
 * holds the context, parameters, request and response. A handler that wrote its own response sets
 * answered; otherwise its body is wrapped in the OK envelope. Any thrown error replaces the
 * response with the API's error document, still with status 200.
 */
#include "Endpoint.h"

#include <string_view>
#include <unordered_map>

#include "Call.h"
#include "Context.h"
#include "Handlers.h"
#include "ServiceLog.h"

namespace plastinka::service::subsonic {
namespace {

struct Entry {
    CallHandler handler;
    bool signIn;  // false: answered to anyone (the extensions list, per the API)
};

// A function-local static, built once on first use. Its string_view keys view string literals,
// which live for the whole program. download and stream share one handler.
const std::unordered_map<std::string_view, Entry>& calls() {
    static const std::unordered_map<std::string_view, Entry> table{
        {"ping", {ping, true}},
        {"getLicense", {getLicense, true}},
        {"getOpenSubsonicExtensions", {getOpenSubsonicExtensions, false}},
        {"tokenInfo", {tokenInfo, true}},
        {"getUser", {getUser, true}},
        {"getMusicFolders", {getMusicFolders, true}},
        {"getIndexes", {getIndexes, true}},
        {"getMusicDirectory", {getMusicDirectory, true}},
        {"getArtists", {getArtists, true}},
        {"getArtist", {getArtist, true}},
        {"getAlbum", {getAlbum, true}},
        {"getSong", {getSong, true}},
        {"getAlbumList2", {getAlbumList2, true}},
        {"getRandomSongs", {getRandomSongs, true}},
        {"getGenres", {getGenres, true}},
        {"search3", {search3, true}},
        {"stream", {stream, true}},
        {"download", {stream, true}},
        {"getCoverArt", {getCoverArt, true}},
        {"scrobble", {scrobble, true}},
        {"getPlaylists", {getPlaylists, true}},
        {"getPlaylist", {getPlaylist, true}},
        {"createPlaylist", {createPlaylist, true}},
        {"updatePlaylist", {updatePlaylist, true}},
        {"deletePlaylist", {deletePlaylist, true}},
        {"star", {star, true}},
        {"unstar", {unstar, true}},
        {"getStarred2", {getStarred2, true}},
    };
    return table;
}

// Errors also get status 200, since the API reports failure inside the body; no-store keeps
// answers out of caches.
void answer(httplib::Response& res, const std::string& body, Format format) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, contentTypeOf(format));
}

}  // namespace

void handleRest(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    const Params params = requestParams(req);
    const auto f = params.find("f");
    // Only the exact value "json" chooses JSON; any other value, or no f at all, gives XML.
    const Format format = f != params.end() && f->second == "json" ? Format::Json : Format::Xml;
    std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    try {
        const auto found = calls().find(name);
        if (found == calls().end()) {
            // The name is cut to 64 characters in the message.
            throw ApiError{errors::kNotFound, "Unknown call '" + name.substr(0, 64) + "'"};
        }
        Caller caller;
        // Calls marked false run with a default Caller. A sign-in failure thrown here lands in the
        // same catches as a handler's.
        if (found->second.signIn) caller = ctx.subsonicAuth.authenticate(params, req.remote_addr);
        Call call{ctx, params, req, res, format, caller};
        found->second.handler(call);
        if (!call.answered) answer(res, renderOk(call.body, format), format);
    } catch (const ApiError& e) {
        // A fresh Response drops any status, headers or content the handler set before it threw.
        res = httplib::Response();
        answer(res, renderError(e, format), format);
    } catch (const std::exception& e) {
        // The exception text goes only to the log; the client sees a generic message.
        logLine("error", "/rest/" + name + " failed: " + e.what());
        res = httplib::Response();
        answer(res, renderError(ApiError{errors::kGeneric, "Internal error"}, format), format);
    }
}

void refuseTooLarge(const httplib::Request& req, httplib::Response& res) {
    // The body was never read, so the format is taken from whether the raw target contains
    // "f=json".
    const bool json = req.target.find("f=json") != std::string::npos;
    const Format format = json ? Format::Json : Format::Xml;
    answer(res,
           renderError(ApiError{errors::kGeneric, "The request is too large or too slow"}, format),
           format);
}

}  // namespace plastinka::service::subsonic
