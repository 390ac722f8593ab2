/*
 * Forms and sends the service's GET requests. Each public method checks its identifier arguments,
 * builds the path and query, and hands it to one of two senders. sendShared puts list requests on
 * the long-lived shared client after cancelling every earlier shared request, while sendOwn builds
 * a one-request client whose base address is the whole request. Both wrap the caller's callbacks
 * with adaptSuccess and adaptFailure. A refused argument never reaches a client: refuse logs it
 * and posts the failure to the main queue.
 */
#include "access/ServiceApi.h"

#include <utility>

#include "net/HTTPClient.h"
#include "net/JSONRequestOperation.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace plastinka::inline access {
namespace {

constexpr const char* kUserFields = "photo,photo_medium,photo_big,photo_rec";

// The text a value stands for in a query; an absent value is sent empty.
const std::string& orEmpty(const ServiceApi::Text& text) {
    // Static so the returned reference outlives the call when the text is absent.
    static const std::string empty;
    return text ? *text : empty;
}

// An identifier the query may carry: absent or empty (the service answers
// that with an "error" object), else decimal.
bool isAcceptableId(const ServiceApi::Text& text, bool negativeAllowed) {
    // Absent and empty values pass so they go out empty; "-7" passes only with negativeAllowed.
    return !text || text->empty() || isDecimalIdentifier(*text, negativeAllowed);
}

// A comma list of decimal aids, as the list screens build it ("1,2," with a
// trailing comma, repeats allowed): digits and commas, at least one digit,
// no empty piece except after the last comma.
bool isAidList(const std::string& text) {
    // An empty text or a leading comma is refused at once; "1,2," passes, while "1,,2" stops at
    // its second comma and "1;2" at the semicolon.
    if (text.empty() || text.front() == ',') return false;
    bool digits = false;
    char previous = 0;
    for (char c : text) {
        if (c == ',') {
            if (previous == ',') return false;
        } else if (c >= '0' && c <= '9') {
            digits = true;
        } else {
            return false;
        }
        previous = c;
    }
    return digits;
}

// A refused value as the log shows it: control characters as \xNN, so a
// value cannot forge log lines, and at most 80 bytes of it.
std::string printable(const std::string& value) {
    // For example, "a\nb" is shown as "a\x0Ab"; only bytes below 0x20 and 0x7F are escaped, and
    // bytes from 0x80 up pass unchanged.
    static const char* hex = "0123456789ABCDEF";
    std::string shown;
    for (unsigned char c : value.substr(0, 80)) {
        if (c < 0x20 || c == 0x7F) {
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    // Only the first 80 bytes are shown, so a 100-byte value shows 80 bytes followed by "...".
    return value.size() > 80 ? shown + "..." : shown;
}

// Drops the operation argument and copies the decoded body, if any, into the optional the caller
// sees; an empty onSuccess makes the answer a no-op.
HTTPRequestOperation::SuccessCallback adaptSuccess(ServiceApi::Success onSuccess) {
    return [onSuccess = std::move(onSuccess)](HTTPRequestOperation&, const ResponseValue& value) {
        if (!onSuccess) return;
        std::optional<json::Value> answer;
        if (value.json) answer = *value.json;
        onSuccess(answer);
    };
}

// Forwards transport and status errors unchanged, and does nothing without a handler.
HTTPRequestOperation::FailureCallback adaptFailure(ServiceApi::Failure onFailure) {
    return [onFailure = std::move(onFailure)](HTTPRequestOperation&, const ErrorRecord& error) {
        if (onFailure) onFailure(error);
    };
}

}  // namespace

bool isDecimalIdentifier(const std::string& text, bool negativeAllowed) {
    // Skips one leading "-" only when negatives are allowed; otherwise the "-" fails the digit
    // test below.
    std::size_t start = negativeAllowed && !text.empty() && text.front() == '-' ? 1 : 0;
    // Catches both "" and a lone "-", so at least one digit is required; length and leading zeros
    // are not limited, so "007" passes.
    if (start == text.size()) return false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

ServiceApi::ServiceApi(MainQueue& mainQueue, const ServiceConfig& config,
                       std::shared_ptr<HTTPClient> sharedClient, NotificationCenter* notifications)
    : mainQueue_(mainQueue),
      config_(config),
      notifications_(notifications),
      sharedClient_(std::move(sharedClient)) {
    // Only a client made here gets the JSON operation class registered; a given client is used as
    // it is.
    if (!sharedClient_) {
        HTTPClientOptions options;
        options.caFile = config_.caFile;
        options.notifications = notifications_;
        sharedClient_ = std::make_shared<HTTPClient>(mainQueue_, config_.apiBase, options);
        sharedClient_->registerHTTPOperationClass(JSONRequestOperation::kind());
    }
}

ServiceApi::~ServiceApi() = default;

void ServiceApi::cancelSharedRequests() { sharedClient_->operationQueue().cancelAllOperations(); }

void ServiceApi::sendShared(const std::string& pathAndQuery, Success onSuccess, Failure onFailure) {
    // Only the newest list request may answer: an older one still queued or
    // running would otherwise overwrite the list the user asked for last.
    cancelSharedRequests();
    // The path and query are appended to the shared client's base address, which is the API base
    // when the client was made here.
    sharedClient_->getPath(pathAndQuery, {}, adaptSuccess(std::move(onSuccess)),
                           adaptFailure(std::move(onFailure)));
}

void ServiceApi::sendOwn(const std::string& pathAndQuery, const Text* headerToken,
                         Success onSuccess, Failure onFailure) {
    HTTPClientOptions options;
    options.caFile = config_.caFile;
    options.notifications = notifications_;
    // A one-request client has no use for the base host's reachability.
    options.monitorReachability = false;
    // The base address is already the whole request, so the get below asks for the empty path.
    HTTPClient client(mainQueue_, config_.apiBase + pathAndQuery, options);
    client.registerHTTPOperationClass(JSONRequestOperation::kind());
    // Escaped like the query value, so a stray quote or line break in a token
    // cannot end the header early.
    if (headerToken) client.setAuthorizationHeaderWithToken(percentEscape(orEmpty(*headerToken)));
    // The operation queue outlives the client until the request has answered.
    client.getPath("", {}, adaptSuccess(std::move(onSuccess)), adaptFailure(std::move(onFailure)));
}

// The message names the method, the argument and its shown value, as in: audio.add: refused to
// send aid "12a": not a decimal identifier.
void ServiceApi::refuse(const std::string& method, const std::string& what,
                        const std::string& value, Failure onFailure) {
    std::string description = method + ": refused to send " + what + " \"" + printable(value) +
                              "\": not a decimal identifier";
    log::error(description);
    // Every refusal uses the same domain and code, so callers can tell refusals from transport
    // errors.
    ErrorRecord error{kServiceApiErrorDomain, kInvalidArgument, description, {}};
    // Reported like any answer: later, on the main thread, never from inside
    // the caller's own call.
    mainQueue_.post([onFailure = std::move(onFailure), error] {
        if (onFailure) onFailure(error);
    });
}

void ServiceApi::getProfiles(const Text& uid, const Text& token, Success onSuccess,
                             Failure onFailure) {
    // *uid only runs when the check failed, and the check fails only for a present uid; an absent
    // uid goes out as "uid=" with an empty value.
    if (!isAcceptableId(uid, false)) return refuse("getProfiles", "uid", *uid, onFailure);
    sendOwn("getProfiles?uid=" + orEmpty(uid) + "&access_token=" + percentEscape(orEmpty(token)),
            &token, std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioGet(const Text& uid, const Text& token, Success onSuccess,
                          Failure onFailure) {
    if (!isAcceptableId(uid, false)) return refuse("audio.get", "uid", *uid, onFailure);
    // A new user list cancels any list request still pending on the shared client.
    sendShared("audio.get?uid=" + orEmpty(uid) + "&access_token=" + percentEscape(orEmpty(token)),
               std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioGetAlbum(const Text& albumId, const Text& uid, const Text& token,
                               Client client, Success onSuccess, Failure onFailure) {
    // album_id is checked before uid, so when both are bad only album_id is reported.
    if (!isAcceptableId(albumId, false)) {
        return refuse("audio.get", "album_id", *albumId, onFailure);
    }
    if (!isAcceptableId(uid, false)) return refuse("audio.get", "uid", *uid, onFailure);
    std::string path = "audio.get?album_id=" + orEmpty(albumId) + "&uid=" + orEmpty(uid) +
                       "&access_token=" + percentEscape(orEmpty(token));
    if (client == Client::Shared) {
        sendShared(path, std::move(onSuccess), std::move(onFailure));
    } else {
        sendOwn(path, nullptr, std::move(onSuccess), std::move(onFailure));
    }
}

void ServiceApi::audioGetAlbums(const Text& uid, const Text& token, Success onSuccess,
                                Failure onFailure) {
    if (!isAcceptableId(uid, false)) return refuse("audio.getAlbums", "uid", *uid, onFailure);
    sendShared(
        "audio.getAlbums?uid=" + orEmpty(uid) + "&access_token=" + percentEscape(orEmpty(token)),
        std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioSearch(const std::string& q, const Text& token, Success onSuccess,
                             Failure onFailure) {
    // The query is escaped but not checked, and no user id is sent; count and auto_complete are
    // fixed.
    sendShared("audio.search?q=" + percentEscape(q) +
                   "&access_token=" + percentEscape(orEmpty(token)) + "&count=200&auto_complete=1",
               std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioAdd(const Text& aid, const Text& oid, const Text& token, Success onSuccess,
                          Failure onFailure) {
    // Unlike uid above, an absent aid is refused here too, and orEmpty lets the log show it as
    // empty.
    if (!aid || !isDecimalIdentifier(*aid)) {
        return refuse("audio.add", "aid", orEmpty(aid), onFailure);
    }
    // Only the owner id may carry a leading "-".
    if (!oid || !isDecimalIdentifier(*oid, true)) {
        return refuse("audio.add", "oid", orEmpty(oid), onFailure);
    }
    // Both values passed the digit check, so they go in unescaped.
    sendOwn("audio.add?aid=" + *aid + "&oid=" + *oid +
                "&access_token=" + percentEscape(orEmpty(token)) + "&count=50",
            nullptr, std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioDelete(const Text& aid, const Text& oid, const Text& token, Success onSuccess,
                             Failure onFailure) {
    if (!aid || !isDecimalIdentifier(*aid)) {
        return refuse("audio.delete", "aid", orEmpty(aid), onFailure);
    }
    if (!oid || !isDecimalIdentifier(*oid, true)) {
        return refuse("audio.delete", "oid", orEmpty(oid), onFailure);
    }
    // Same query as audio.add, but this one also sends the token as the Authorization header.
    sendOwn("audio.delete?aid=" + *aid + "&oid=" + *oid +
                "&access_token=" + percentEscape(orEmpty(token)) + "&count=50",
            &token, std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioReorder(const Text& aid, const Text& after, const Text& before,
                              const Text& token, Success onSuccess, Failure onFailure) {
    if (!aid || !isDecimalIdentifier(*aid)) {
        return refuse("audio.reorder", "aid", orEmpty(aid), onFailure);
    }
    // after and before must be present and are checked in that order; a leading "-" is refused for
    // both.
    if (!after || !isDecimalIdentifier(*after)) {
        return refuse("audio.reorder", "after", orEmpty(after), onFailure);
    }
    if (!before || !isDecimalIdentifier(*before)) {
        return refuse("audio.reorder", "before", orEmpty(before), onFailure);
    }
    sendOwn("audio.reorder?aid=" + *aid + "&after=" + *after + "&before=" + *before +
                "&access_token=" + percentEscape(orEmpty(token)),
            nullptr, std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioMoveToAlbum(const Text& albumId, const Text& aids, const Text& token,
                                  Success onSuccess, Failure onFailure) {
    if (!albumId || !isDecimalIdentifier(*albumId)) {
        return refuse("audio.moveToAlbum", "album_id", orEmpty(albumId), onFailure);
    }
    // aids must be present and pass isAidList, so a list holding a negative id or a space is
    // refused.
    if (!aids || !isAidList(*aids)) {
        return refuse("audio.moveToAlbum", "aids", orEmpty(aids), onFailure);
    }
    sendOwn("audio.moveToAlbum?album_id=" + *albumId + "&aids=" + *aids +
                "&access_token=" + percentEscape(orEmpty(token)),
            nullptr, std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioAddAlbum(const std::string& title, const Text& token, Success onSuccess,
                               Failure onFailure) {
    // Any title is accepted, including an empty one; escaping keeps it within the single title
    // value.
    sendOwn("audio.addAlbum?title=" + percentEscape(title) +
                "&access_token=" + percentEscape(orEmpty(token)),
            nullptr, std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::audioDeleteAlbum(const Text& albumId, const Text& token, Success onSuccess,
                                  Failure onFailure) {
    if (!albumId || !isDecimalIdentifier(*albumId)) {
        return refuse("audio.deleteAlbum", "album_id", orEmpty(albumId), onFailure);
    }
    sendOwn(
        "audio.deleteAlbum?album_id=" + *albumId + "&access_token=" + percentEscape(orEmpty(token)),
        nullptr, std::move(onSuccess), std::move(onFailure));
}

void ServiceApi::usersGet(const Text& uids, const Text& token, Success onSuccess,
                          Failure onFailure) {
    // uids must be a single decimal id or absent: "1,2" is refused because the comma fails the
    // digit check.
    if (!isAcceptableId(uids, false)) return refuse("users.get", "uids", *uids, onFailure);
    sendOwn("users.get?uids=" + orEmpty(uids) + "&access_token=" + percentEscape(orEmpty(token)) +
                "&fields=" + kUserFields,
            nullptr, std::move(onSuccess), std::move(onFailure));
}

}  // namespace plastinka::access
