/*
 * Implements the JSON method API that sits behind Api::call. call looks the method name up in a
 * table built once, turns the token into a user id through Store, and runs the matching handler
 * with a Call that bundles the store, parameters, user and base URL. Handlers read parameters
 * through small helpers that throw ApiError on missing or bad input. call catches ApiError and
 * turns it into an error envelope that echoes the request. It catches any other std::exception
 * too, logs it, and answers with code 10. Track lists are written straight into a string by
 * recordList; every other answer is built as ordered_json and dumped.
 */
#include "Api.h"

#include <charconv>
#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "JsonText.h"
#include "ServiceLog.h"
#include "Utf8.h"

namespace plastinka::service {
namespace {

using Json = nlohmann::ordered_json;

// Thrown by the parameter helpers and the handlers, and caught only in Api::call. There code
// becomes error_code and message becomes error_msg.
struct ApiError {
    int code;
    std::string message;
};

constexpr const char* kBadParameter = "One of the parameters specified was missing or invalid: ";

// Writes compact output (indent -1). The replace handler swaps invalid UTF-8 in strings for the
// replacement character instead of throwing, so a bad byte in stored text does not turn an answer
// into an internal error.
std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Params is a multimap, so this returns the first value stored under the name and ignores any
// repeats. It returns null when the name is absent.
const std::string* find(const Params& params, const std::string& name) {
    const auto found = params.find(name);
    return found == params.end() ? nullptr : &found->second;
}

// The text must be consumed in full: for "12x", from_chars stops at 'x', so it is refused. Text
// longer than 19 characters is refused before parsing, and a value outside int64_t fails with
// result_out_of_range. "007" gives 7.
std::optional<int64_t> parseInteger(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int64_t> optionalInteger(const Params& params, const std::string& name) {
    const std::string* text = find(params, name);
    // An empty value counts as absent, so "count=" behaves exactly like no count at all. Only a
    // non-empty value that fails to parse raises error 100.
    if (!text || text->empty()) return std::nullopt;
    const auto value = parseInteger(*text);
    if (!value) throw ApiError{100, kBadParameter + name + " not integer"};
    return value;
}

int64_t requiredInteger(const Params& params, const std::string& name) {
    const auto value = optionalInteger(params, name);
    // Missing and empty both end here, with the "is undefined" message.
    if (!value) throw ApiError{100, kBadParameter + name + " is undefined"};
    return *value;
}

std::string requiredText(const Params& params, const std::string& name) {
    // Only presence is required; an empty text passes. Each caller decides what empty means:
    // audio.search answers an empty list, while audio.addAlbum refuses.
    const std::string* text = find(params, name);
    if (!text) throw ApiError{100, kBadParameter + name + " is undefined"};
    if (!isValidUtf8(*text)) throw ApiError{100, kBadParameter + name + " is not valid UTF-8"};
    return *text;
}

// "1,2,3" or "1,2,3," (a trailing comma, repeats allowed); empty pieces are
// skipped, anything but digits is refused.
std::vector<int64_t> integerList(const std::string& text, const std::string& name) {
    // Trace for "1,,2,": the pieces are "1", "", "2" and "" (after the last comma), which gives
    // [1, 2]. An empty text yields one empty piece, so the list is empty.
    std::vector<int64_t> out;
    size_t start = 0;
    // The loop uses <= rather than <, so the piece after the last comma is still visited. When it
    // is empty it is skipped; "1,2" still reads its final "2".
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string_view piece(text.data() + start, comma - start);
        if (!piece.empty()) {
            const auto value = parseInteger(piece);
            if (!value) throw ApiError{100, kBadParameter + name + " is invalid"};
            out.push_back(*value);
        }
        start = comma + 1;
    }
    return out;
}

// Maps a Store outcome onto API errors: NotFound becomes 100 naming the parameter, and Forbidden
// becomes 15. Every other outcome returns without effect.
void check(Outcome outcome, const std::string& name) {
    if (outcome == Outcome::NotFound) throw ApiError{100, kBadParameter + name + " is invalid"};
    if (outcome == Outcome::Forbidden) throw ApiError{15, "Access denied"};
}

void appendRecording(std::string& out, const Recording& r, const std::string& baseUrl) {
    out += "{\"aid\":";
    out += std::to_string(r.aid);
    out += ",\"owner_id\":";
    out += std::to_string(r.ownerId);
    out += ",\"artist\":";
    appendJsonString(out, r.artist);
    out += ",\"title\":";
    appendJsonString(out, r.title);
    out += ",\"duration\":";
    out += std::to_string(r.duration);
    out += ",\"url\":";
    appendJsonString(out, baseUrl + "/audio/" + std::to_string(r.aid) + "." + r.extension);
    // Recordings without an album carry neither "album" nor "album_title".
    if (r.albumId) {
        out += ",\"album\":";
        out += std::to_string(*r.albumId);
        // The album's title, for players that show it (the desktop's media
        // controls); "album" alone is what editing relies on.
        if (!r.albumTitle.empty()) {
            out += ",\"album_title\":";
            appendJsonString(out, r.albumTitle);
        }
    }
    out += '}';
}

// {"response":[<leading>, records...]} built as text: the track lists are the
// largest answers and this is their hot path.
std::string recordList(const std::vector<Recording>& records, const std::string& baseUrl,
                       std::optional<int64_t> leadingCount) {
    std::string out;
    // The reserve is only a capacity guess of about 160 bytes per record. A longer record just
    // makes the string grow.
    out.reserve(64 + records.size() * 160);
    out += "{\"response\":[";
    bool first = true;
    // The optional leading number is the list's first element, before any record. audio.search
    // passes the total, so 42 matches with two records on the page give [42,{...},{...}];
    // audio.get passes none.
    if (leadingCount) {
        out += std::to_string(*leadingCount);
        first = false;
    }
    for (const Recording& r : records) {
        if (!first) out += ',';
        first = false;
        appendRecording(out, r, baseUrl);
    }
    out += "]}";
    return out;
}

std::string response(const Json& value) { return dump(Json{{"response", value}}); }

// Holds references to data that lives only for one Api::call, so a handler must not keep a Call or
// its members after it returns.
struct Call {
    Store& store;
    const Params& params;
    int64_t user;
    const std::string& baseUrl;
};

// The list-named parameter wins over the single one. Whichever is first non-empty is parsed as a
// comma list, so uid="3,4" gives [3,4]. With neither, the answer is just the caller's own id.
std::vector<int64_t> userIds(const Call& c, const char* listName, const char* singleName) {
    for (const char* name : {listName, singleName}) {
        const std::string* text = find(c.params, name);
        if (text && !text->empty()) return integerList(*text, name);
    }
    return {c.user};
}

Json profile(const Account& a) {
    return Json{{"uid", a.userId}, {"first_name", a.firstName}, {"last_name", a.lastName}};
}

std::string getProfiles(const Call& c) {
    Json list = Json::array();
    for (int64_t id : userIds(c, "uids", "uid")) {
        // Ids with no account are dropped silently, so the answer can be shorter than the request.
        if (auto account = c.store.account(id)) list.push_back(profile(*account));
    }
    return response(list);
}

std::string usersGet(const Call& c) {
    static const std::vector<std::pair<std::string, int>> kPhotos{
        {"photo", 50}, {"photo_medium", 100}, {"photo_big", 200}, {"photo_rec", 50}};
    const std::string* fieldsText = find(c.params, "fields");
    // Wrapping the fields in commas makes the test match whole names only. With fields
    // "photo_big", ",photo," is not found, so only photo_big is added. Each address has the form
    // <baseUrl>/photo/<id>_<size>.png.
    const std::string fields = "," + (fieldsText ? *fieldsText : std::string()) + ",";
    Json list = Json::array();
    for (int64_t id : userIds(c, "uids", "user_ids")) {
        auto account = c.store.account(id);
        if (!account) continue;
        Json entry = profile(*account);
        for (const auto& [field, size] : kPhotos) {
            if (fields.find("," + field + ",") == std::string::npos) continue;
            entry[field] =
                c.baseUrl + "/photo/" + std::to_string(id) + "_" + std::to_string(size) + ".png";
        }
        list.push_back(entry);
    }
    return response(list);
}

// Uses fallback when count is absent, refuses a negative count with 100, and clamps larger values
// to maximum. With fallback 30 and maximum 200, count=500 gives 200.
int64_t pageCount(const Params& params, int64_t fallback, int64_t maximum) {
    const int64_t count = optionalInteger(params, "count").value_or(fallback);
    if (count < 0) throw ApiError{100, std::string(kBadParameter) + "count is invalid"};
    return std::min(count, maximum);
}

int64_t pageOffset(const Params& params) {
    const int64_t offset = optionalInteger(params, "offset").value_or(0);
    if (offset < 0) throw ApiError{100, std::string(kBadParameter) + "offset is invalid"};
    return offset;
}

int64_t ownerOf(const Call& c) {
    const int64_t owner = optionalInteger(c.params, "uid").value_or(c.user);
    // The owner must have an account, including the default case where the owner is the caller.
    // Otherwise the answer is 113.
    if (!c.store.account(owner)) throw ApiError{113, "Invalid user id"};
    return owner;
}

std::string audioGet(const Call& c) {
    const int64_t owner = ownerOf(c);
    std::optional<int64_t> album = optionalInteger(c.params, "album_id");
    // album_id=0 means the whole list, the same as leaving the parameter out.
    if (album == 0) album.reset();
    if (album) {
        const auto found = c.store.album(*album);
        // The album must exist and belong to the owner whose list is being read. An album of
        // another user is reported as an invalid album_id, not as access denied.
        if (!found || found->ownerId != owner) {
            throw ApiError{100, std::string(kBadParameter) + "album_id is invalid"};
        }
    }
    const auto records =
        c.store.list(owner, album, pageOffset(c.params), pageCount(c.params, INT64_MAX, INT64_MAX));
    return recordList(records, c.baseUrl, std::nullopt);
}

std::string audioGetAlbums(const Call& c) {
    const int64_t owner = ownerOf(c);
    const auto albums = c.store.albums(owner);
    const auto offset = static_cast<size_t>(pageOffset(c.params));
    const auto count = static_cast<size_t>(pageCount(c.params, 100, 100));
    // The first element is the owner's total number of albums before paging. The loop then copies
    // the window [offset, offset+count): with 5 albums and offset 3 the answer is [5, album 3,
    // album 4].
    Json list = Json::array({static_cast<int64_t>(albums.size())});
    for (size_t i = offset; i < albums.size() && i < offset + count; ++i) {
        list.push_back(Json{{"album_id", albums[i].albumId},
                            {"owner_id", albums[i].ownerId},
                            {"title", albums[i].title}});
    }
    return response(list);
}

std::string audioSearch(const Call& c) {
    const std::string query = requiredText(c.params, "q");
    // count and offset are checked before the empty-query shortcut, so a bad value is refused even
    // for an empty q. The default page size is 30 and the largest is 200.
    const int64_t count = pageCount(c.params, 30, 200);
    const int64_t offset = pageOffset(c.params);
    // An empty query answers [0] without searching.
    if (query.empty()) return recordList({}, c.baseUrl, 0);
    auto [total, records] = c.store.search(query, offset, count);
    return recordList(records, c.baseUrl, total);
}

std::string audioAdd(const Call& c) {
    const int64_t aid = requiredInteger(c.params, "aid");
    const int64_t oid = requiredInteger(c.params, "oid");
    const auto added = c.store.addCopy(c.user, aid, oid);
    // Any failure of addCopy is reported as an invalid aid. On success the value it returned is
    // the response.
    if (!added) throw ApiError{100, std::string(kBadParameter) + "aid is invalid"};
    return response(*added);
}

std::string audioDelete(const Call& c) {
    const int64_t aid = requiredInteger(c.params, "aid");
    const int64_t oid = requiredInteger(c.params, "oid");
    check(c.store.remove(c.user, aid, oid), "aid");
    return response(1);
}

std::string audioReorder(const Call& c) {
    const int64_t aid = requiredInteger(c.params, "aid");
    // after and before use 0 for unset, and at least one of them must be given. oid is optional,
    // but when present it must be the caller's own id, or the answer is 15.
    const int64_t after = optionalInteger(c.params, "after").value_or(0);
    const int64_t before = optionalInteger(c.params, "before").value_or(0);
    const auto oid = optionalInteger(c.params, "oid");
    if (oid && *oid != c.user) throw ApiError{15, "Access denied"};
    if (after == 0 && before == 0) {
        throw ApiError{100, std::string(kBadParameter) + "after or before is undefined"};
    }
    check(c.store.reorder(c.user, aid, after, before), "aid");
    return response(1);
}

std::string audioMoveToAlbum(const Call& c) {
    const int64_t album = requiredInteger(c.params, "album_id");
    const std::string* text = find(c.params, "aids");
    // A missing aids and one that holds only commas both give an empty list, and both are refused
    // as undefined.
    const auto aids = text ? integerList(*text, "aids") : std::vector<int64_t>{};
    if (aids.empty()) throw ApiError{100, std::string(kBadParameter) + "aids is undefined"};
    check(c.store.moveToAlbum(c.user, album, aids), "album_id or aids");
    return response(1);
}

std::string audioAddAlbum(const Call& c) {
    const std::string title = requiredText(c.params, "title");
    // The title must be 1 to 512 bytes long; size() counts UTF-8 bytes, not characters.
    if (title.empty()) throw ApiError{100, std::string(kBadParameter) + "title is undefined"};
    if (title.size() > 512) throw ApiError{100, std::string(kBadParameter) + "title is too long"};
    return response(Json{{"album_id", c.store.addAlbum(c.user, title)}});
}

std::string audioDeleteAlbum(const Call& c) {
    const int64_t album = requiredInteger(c.params, "album_id");
    check(c.store.deleteAlbum(c.user, album), "album_id");
    return response(1);
}

using Method = std::string (*)(const Call&);

const std::unordered_map<std::string_view, Method>& methods() {
    // The function-local static is built once on first use; since C++11 its initialisation is
    // thread-safe. The keys are views of string literals, which live for the whole program.
    static const std::unordered_map<std::string_view, Method> table{
        {"getProfiles", getProfiles},
        {"users.get", usersGet},
        {"audio.get", audioGet},
        {"audio.getAlbums", audioGetAlbums},
        {"audio.search", audioSearch},
        {"audio.add", audioAdd},
        {"audio.delete", audioDelete},
        {"audio.reorder", audioReorder},
        {"audio.moveToAlbum", audioMoveToAlbum},
        {"audio.addAlbum", audioAddAlbum},
        {"audio.deleteAlbum", audioDeleteAlbum},
    };
    return table;
}

std::string errorEnvelope(const ApiError& error, std::string_view method, const Params& params) {
    // request_params always starts with oauth=1 and the method name. It then lists each parameter
    // in the multimap's key order, repeats included.
    Json requestParams = Json::array();
    requestParams.push_back(Json{{"key", "oauth"}, {"value", "1"}});
    requestParams.push_back(Json{{"key", "method"}, {"value", std::string(method)}});
    for (const auto& [key, value] : params) {
        if (key == "access_token") continue;  // never echo a secret
        requestParams.push_back(Json{{"key", key}, {"value", value}});
    }
    return dump(Json{{"error", Json{{"error_code", error.code},
                                    {"error_msg", error.message},
                                    {"request_params", requestParams}}}});
}

}  // namespace

Api::Api(Store& store) : store_(store) {}

std::string Api::call(std::string_view method, const Params& params, std::string_view token,
                      const std::string& baseUrl) {
    try {
        // The method is looked up before the token, so an unknown method answers 3 even when no
        // token was given.
        const auto found = methods().find(method);
        if (found == methods().end()) throw ApiError{3, "Unknown method passed"};
        const auto user = store_.userForToken(token);
        if (!user) throw ApiError{5, "User authorization failed: invalid access_token."};
        // The handler runs only after both checks pass, with the user id the token resolved to.
        return found->second(Call{store_, params, *user, baseUrl});
    } catch (const ApiError& error) {
        return errorEnvelope(error, method, params);
    } catch (const std::exception& error) {
        logLine("error", std::string(method) + " failed: " + error.what());
        return errorEnvelope(ApiError{10, "Internal server error"}, method, params);
    }
}

std::string tokenFromAuthorizationHeader(std::string_view header) {
    constexpr std::string_view kPrefix = "Token token=\"";
    // The prefix match is case-sensitive. The value runs to the next quote: Token token="abc"
    // gives "abc". A header without a closing quote gives empty.
    if (header.substr(0, kPrefix.size()) != kPrefix) return {};
    const std::string_view rest = header.substr(kPrefix.size());
    const size_t end = rest.find('"');
    if (end == std::string_view::npos) return {};
    return std::string(rest.substr(0, end));
}

}  // namespace plastinka::service
