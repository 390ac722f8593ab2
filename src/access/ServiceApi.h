#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ServiceConfig.h"
#include "json/Value.h"
#include "platform/ErrorRecord.h"

namespace plastinka::inline net {
class HTTPClient;
class NotificationCenter;
}  // namespace plastinka::net
namespace plastinka::inline platform {
class MainQueue;
}  // namespace plastinka::platform

namespace plastinka::inline access {

// The one place that forms the service's requests. Each method sends an
// HTTPS GET of the API base address followed by the method's path and
// query, and reports on the main thread with exactly one of:
//   - success with the decoded answer: normally a dictionary holding
//     "response" or "error" (with "error_msg"); none when the body was not
//     JSON, which callers treat like an answer holding neither;
//   - failure with the error record (transport failure, an HTTP status
//     outside 200-299, an unacceptable content type, or a refused
//     argument, see below).
// A request on the shared client calls neither when a newer shared
// request cancels it.
//
// Arguments the service takes as identifiers (uid, aid, oid, album_id,
// after, before, aids) must be decimal ("-" allowed in front of an owner or
// user id; aids a comma list of decimals). Anything else is refused before a
// byte is sent: the refusal is logged and reported through `onFailure`
// (domain kServiceApiErrorDomain, code kInvalidArgument) on the main thread.
// An absent user id or token goes out as the empty text, which the service
// answers with an "error" object (so a first start reaches the sign-in
// page). Texts the user typed (the search query, a new album's title) and
// the token are percent-escaped: every byte outside A-Z a-z 0-9 - . _ ~
// becomes %XX, so they cannot add or override parameters.
//
// Callbacks may destroy the ServiceApi; requests already sent still answer.
class ServiceApi {
  public:
    using Success = std::function<void(const std::optional<json::Value>& answer)>;
    using Failure = std::function<void(const ErrorRecord& error)>;
    using Text = std::optional<std::string>;  // as the shared values hold them

    // Which client sends a request that can go either way.
    enum class Client { Own, Shared };

    static constexpr const char* kServiceApiErrorDomain = "org.plastinka.service-api";
    static constexpr long kInvalidArgument = 1;

    // Uses `sharedClient` as the shared list client, or makes it (on the API
    // base address, answers decoded as JSON) when none is given. `mainQueue`
    // must outlive this object; the configuration is copied.
    ServiceApi(MainQueue& mainQueue, const ServiceConfig& config,
               std::shared_ptr<HTTPClient> sharedClient = nullptr,
               NotificationCenter* notifications = nullptr);
    ~ServiceApi();

    // Cancels every request queued or running on the shared client.
    void cancelSharedRequests();

    const ServiceConfig& config() const { return config_; }

    // getProfiles?uid=&access_token= — own client, token header.
    void getProfiles(const Text& uid, const Text& token, Success onSuccess, Failure onFailure);
    // audio.get?uid=&access_token= — the user's recordings; shared client.
    void audioGet(const Text& uid, const Text& token, Success onSuccess, Failure onFailure);
    // audio.get?album_id=&uid=&access_token= — one album's recordings.
    void audioGetAlbum(const Text& albumId, const Text& uid, const Text& token, Client client,
                       Success onSuccess, Failure onFailure);
    // audio.getAlbums?uid=&access_token= — shared client.
    void audioGetAlbums(const Text& uid, const Text& token, Success onSuccess, Failure onFailure);
    // audio.search?q=&access_token=&count=200&auto_complete=1 — shared client.
    void audioSearch(const std::string& q, const Text& token, Success onSuccess, Failure onFailure);
    // audio.add?aid=&oid=&access_token=&count=50 — own client.
    void audioAdd(const Text& aid, const Text& oid, const Text& token, Success onSuccess,
                  Failure onFailure);
    // audio.delete?aid=&oid=&access_token=&count=50 — own client, token header.
    void audioDelete(const Text& aid, const Text& oid, const Text& token, Success onSuccess,
                     Failure onFailure);
    // audio.reorder?aid=&after=&before=&access_token= — own client ("0": no
    // neighbour on that side).
    void audioReorder(const Text& aid, const Text& after, const Text& before, const Text& token,
                      Success onSuccess, Failure onFailure);
    // audio.moveToAlbum?album_id=&aids=&access_token= — own client; album "0"
    // takes the recordings out of any album; aids "1,2," (a trailing comma is
    // fine).
    void audioMoveToAlbum(const Text& albumId, const Text& aids, const Text& token,
                          Success onSuccess, Failure onFailure);
    // audio.addAlbum?title=&access_token= — own client.
    void audioAddAlbum(const std::string& title, const Text& token, Success onSuccess,
                       Failure onFailure);
    // audio.deleteAlbum?album_id=&access_token= — own client.
    void audioDeleteAlbum(const Text& albumId, const Text& token, Success onSuccess,
                          Failure onFailure);
    // users.get?uids=&access_token=&fields=photo,photo_medium,photo_big,photo_rec
    // — own client.
    void usersGet(const Text& uids, const Text& token, Success onSuccess, Failure onFailure);

    ServiceApi(const ServiceApi&) = delete;
    ServiceApi& operator=(const ServiceApi&) = delete;

  private:
    void sendShared(const std::string& pathAndQuery, Success onSuccess, Failure onFailure);
    void sendOwn(const std::string& pathAndQuery, const Text* headerToken, Success onSuccess,
                 Failure onFailure);
    void refuse(const std::string& method, const std::string& what, const std::string& value,
                Failure onFailure);

    MainQueue& mainQueue_;
    ServiceConfig config_;
    NotificationCenter* notifications_;
    std::shared_ptr<HTTPClient> sharedClient_;
};

// Whether `text` is a decimal number: digits only, at least one, with a
// leading "-" when `negativeAllowed`.
bool isDecimalIdentifier(const std::string& text, bool negativeAllowed = false);

}  // namespace plastinka::access
