#pragma once

#include <httplib.h>

#include "Context.h"

namespace plastinka::service {

using Request = httplib::Request;
using Response = httplib::Response;

// The query of the request target, and of a form body, decoded by our own
// rules (see Query.h) rather than the library's.
Params requestParams(const Request& req);
// The first value of a key, or "".
std::string paramValue(const Params& params, const std::string& key);

// GET|POST /method/<name>: the JSON API.
void handleMethod(Context& ctx, const Request& req, Response& res);

// Sign-in pages.
void handleAuthorize(Context& ctx, const Request& req, Response& res);  // GET /authorize
void handleLogin(Context& ctx, const Request& req, Response& res);      // POST /login
void handleLoginPage(Context& ctx, const Request& req, Response& res);  // GET /login
void handleBlank(Context& ctx, const Request& req, Response& res);      // GET /blank.html

// Media: GET /audio/<aid>.mp3 (with ranges) and GET /photo/<uid>_<size>.png.
void handleAudio(Context& ctx, const Request& req, Response& res);
void handlePhoto(Context& ctx, const Request& req, Response& res);
// The same answers for other routes: a music file from disk (false, with
// nothing answered, when it cannot be opened) or bytes held in memory, each
// with the one range asked for.
bool serveMusicFile(const MusicLibrary::Served& file, const Request& req, Response& res);
void serveBytes(const std::string& bytes, const std::string& type, const Request& req,
                Response& res);

// Test aids under /_admin/, loopback only (checked here).
bool isLoopback(const std::string& address);
void handleAdminRequests(Context& ctx, const Request& req, Response& res);
void handleAdminToken(Context& ctx, const Request& req, Response& res);
void handleAdminReset(Context& ctx, const Request& req, Response& res);
void handleAdminFaultsList(Context& ctx, const Request& req, Response& res);
void handleAdminFaultsAdd(Context& ctx, const Request& req, Response& res);
void handleAdminFaultsClear(Context& ctx, const Request& req, Response& res);
void handleAdminPopulate(Context& ctx, const Request& req, Response& res);

}  // namespace plastinka::service
