#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Starts the built plastinka-service as a child process for a test and talks
// to its test switches. Link `plastinka_service_launcher`; building a test
// that links it also builds the service.
//
//   plastinka::testing::LocalService service;            // demo data, admin on, plain HTTP
//   plastinka::testing::LocalService secure({.tls = true});
//   service.baseUrl();   // "http://127.0.0.1:40123": API at baseUrl()+"/method/",
//                        // sign-in at /authorize, blank page at /blank.html
//   service.caFile();    // with TLS: the CA file that signs the server certificate
//   service.token();     // a fresh valid access token for the demo user (id 1)
//   service.setFault({.path = "/method/audio.get", .status = 500});
//   service.requests();  // every request received so far, in order
//
// The demo data: user 1 "Алексей Смирнов" (login "demo", password
// "plastinka"), about 40 recordings, 3 albums, a catalogue of 300 more.
// Every recording's "url" streams a real MP3 (mono, 44.1 kHz): a sine tone of
//   frequency(aid) = 220 Hz * 2^((aid mod 48) / 12), lasting
//   duration(aid)  = 3 + (aid * 7 mod 18) seconds,
// so a test can tell from the sound which recording played (toneFrequency()).
//
// The process is stopped (SIGTERM, then SIGKILL) and its temporary data
// folder removed when the object goes away. It is also sent SIGTERM when the
// thread that made the object ends, so make it on a thread that outlives it
// (the test's own thread, as usual). Every call throws
// std::runtime_error when the service cannot be reached or refuses.
namespace plastinka::testing {

struct LocalServiceOptions {
    bool tls = false;      // --tls: HTTPS everywhere, caFile() set
    bool admin = true;     // --admin: the /_admin/ switches (needed by token(), setFault() …)
    bool seedDemo = true;  // --seed demo
    std::string dataDir;   // empty: a fresh temporary folder, removed at the end
    std::vector<std::string> extraArguments;  // passed on as they stand (--library DIR …)
    std::chrono::seconds startTimeout{60};
};

// A fault switch: the next `times` answers (-1: all) to paths starting with
// `path` are spoiled as set. Fields left at their defaults change nothing.
struct FaultRule {
    std::string path;
    int times = 1;
    int delayMs = 0;                  // answer late
    int status = 0;                   // answer with this HTTP status
    std::string contentType;          // answer with this Content-Type
    std::optional<std::string> body;  // answer with this body
    bool notJson = false;             // answer with an HTML body (type unchanged)
    long cutAfter = -1;               // body cut to N bytes, Content-Length agrees
    long dropAfter = -1;           // full Content-Length announced, connection closed after N bytes
    bool noContentLength = false;  // body sent chunked, no Content-Length
};

struct ReceivedRequest {
    int64_t sequence = 0;
    std::string method;
    std::string path;
    std::string query;  // raw, as sent (still percent-encoded)
    std::vector<std::pair<std::string, std::string>> headers;

    // The header's value (name compared without case), or "" when absent.
    std::string header(std::string_view name) const;
    // The first value of a query key, percent-decoded, or nullopt.
    std::optional<std::string> param(std::string_view key) const;
};

struct HttpReply {
    int status = 0;
    std::string body;
    std::multimap<std::string, std::string> headers;  // names as sent
    std::string header(std::string_view name) const;
};

class LocalService {
  public:
    explicit LocalService(LocalServiceOptions options = {});
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    const std::string& baseUrl() const { return baseUrl_; }
    std::string apiBase() const { return baseUrl_ + "/method/"; }
    const std::string& caFile() const { return caFile_; }
    const std::string& dataDir() const { return dataDir_; }
    pid_t pid() const { return pid_; }

    // A fresh access token for the account (through /_admin/token). A
    // negative lifetime gives a token that has already expired.
    std::string token(int64_t userId = 1, int64_t expiresInSeconds = 86400);
    void setFault(const FaultRule& rule);
    void clearFaults();
    // Requests received (not counting /_admin/ ones), optionally only those
    // whose path starts with the prefix.
    std::vector<ReceivedRequest> requests(const std::string& pathPrefix = "");
    // Forgets the recorded requests and the fault switches.
    void reset();
    // Adds `count` generated recordings to an account (made when missing).
    void populate(int64_t userId, int64_t count);

    // A plain request to the service (path with query, e.g. "/method/audio.get?…").
    HttpReply get(const std::string& pathAndQuery,
                  const std::multimap<std::string, std::string>& headers = {});
    HttpReply post(const std::string& path, const std::string& body, const std::string& contentType,
                   const std::multimap<std::string, std::string>& headers = {});

    // Stops the process now (also done by the destructor).
    void stop();

    // The service binary: $PLASTINKA_SERVICE_BINARY, else the one built with
    // this tree.
    static std::string binaryPath();

  private:
    LocalServiceOptions options_;
    std::string dataDir_;
    bool ownsDataDir_ = false;
    std::string baseUrl_;
    std::string caFile_;
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
};

// The tone of an aid, as the service makes it (see above).
double toneFrequency(int64_t aid);
int toneDurationSeconds(int64_t aid);

}  // namespace plastinka::testing
