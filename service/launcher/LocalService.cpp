/*
 * Starts the service binary as a child process whose standard output comes back through a pipe,
 * and reads it line by line until it reports its address and, with TLS, its CA file. Requests to
 * the service then go through cpp-httplib, with a fresh client per call. Answers from the /_admin/
 * switches are checked and parsed into JSON, and any failure is turned into std::runtime_error.
 * stop() and the destructor end the child and close the pipe, and the destructor also removes a
 * temporary data folder the object made. The file also holds helpers for reading recorded requests
 * and the tone formulas.
 */
#include "LocalService.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace plastinka::testing {
namespace {

using Json = nlohmann::json;

// Compares byte by byte with ASCII case folding; strings of different lengths differ at once.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// mkdtemp replaces the XXXXXX in place, so the filled-in pattern is the new folder's path; TMPDIR
// is used when set and non-empty, otherwise /tmp.
std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/plastinka-service-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder: " + std::string(strerror(errno)));
    }
    return pattern;
}

// Timeouts are 10 s to connect or write and 60 s to read; the CA path is set only when the service
// reported one.
httplib::Client client(const std::string& baseUrl, const std::string& caFile) {
    httplib::Client c(baseUrl);
    if (!caFile.empty()) c.set_ca_cert_path(caFile.c_str());
    c.set_connection_timeout(10, 0);
    c.set_read_timeout(60, 0);
    c.set_write_timeout(10, 0);
    return c;
}

// Only a transport failure with no response throws; any HTTP status, error statuses included,
// comes back as an ordinary reply.
HttpReply toReply(const httplib::Result& result, const std::string& what) {
    if (!result) {
        throw std::runtime_error(what + ": " + httplib::to_string(result.error()));
    }
    HttpReply reply;
    reply.status = result->status;
    reply.body = result->body;
    for (const auto& [name, value] : result->headers) reply.headers.emplace(name, value);
    return reply;
}

// Any status other than 200 throws with the status and body; parsing runs with exceptions off, so
// bad JSON shows up as a discarded value and is reported as such.
Json adminJson(const HttpReply& reply, const std::string& what) {
    if (reply.status != 200) {
        throw std::runtime_error(what + ": HTTP " + std::to_string(reply.status) + " " +
                                 reply.body);
    }
    Json json = Json::parse(reply.body, nullptr, false);
    if (json.is_discarded()) throw std::runtime_error(what + ": answer is not JSON");
    return json;
}

// Reads one line from the child's standard output, waiting until the deadline.
bool readLine(int fd, std::string& pending, std::string& line,
              std::chrono::steady_clock::time_point deadline) {
    // Bytes past the first newline stay in pending for the next call, so one read that brings
    // several lines serves them over several calls.
    for (;;) {
        const size_t newline = pending.find('\n');
        if (newline != std::string::npos) {
            line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left goes to poll in milliseconds; a passed deadline, a poll timeout or an
        // error ends the wait with false.
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[512];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // the child closed its output (it ended)
        pending.append(buffer, static_cast<size_t>(got));
    }
}

// '+' becomes a space, as in form encoding; a '%' is decoded only when two hex digits follow it
// and is otherwise copied as is. Example: "a%2Fb+c" gives "a/b c", and a trailing "%2" is kept
// literally.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Linear scan returning the first match; an absent header and an empty value both give "".
std::string ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return {};
}

// The query is split on '&' and each key is percent-decoded before comparison; a key with no '='
// yields an empty value. Example: for "a=1&b&a=2", param("a") is "1" and param("b") is "".
std::optional<std::string> ReceivedRequest::param(std::string_view key) const {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string_view part(query.data() + start, end - start);
        const size_t equals = part.find('=');
        if (percentDecode(part.substr(0, equals)) == key) {
            return equals == std::string_view::npos ? std::string()
                                                    : percentDecode(part.substr(equals + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string HttpReply::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return {};
}

// A non-empty environment variable overrides the path compiled in as PLASTINKA_SERVICE_BINARY.
std::string LocalService::binaryPath() {
    if (const char* path = std::getenv("PLASTINKA_SERVICE_BINARY"); path && *path) return path;
    return PLASTINKA_SERVICE_BINARY;
}

LocalService::LocalService(LocalServiceOptions options) : options_(std::move(options)) {
    dataDir_ = options_.dataDir;
    if (dataDir_.empty()) {
        dataDir_ = makeTempDir();
        ownsDataDir_ = true;
    }

    // Port 0 makes the service choose a free port, which it then reports on its standard output.
    std::vector<std::string> args{binaryPath(), "--data", dataDir_, "--host",
                                  "127.0.0.1",  "--port", "0"};
    if (options_.seedDemo) args.insert(args.end(), {"--seed", "demo"});
    if (options_.admin) args.push_back("--admin");
    if (options_.tls) args.push_back("--tls");
    args.insert(args.end(), options_.extraArguments.begin(), options_.extraArguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args has to stay alive until execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Both pipe ends are close-on-exec; dup2 gives the child a standard output without that flag,
    // so only that copy survives the exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Taken before fork so the child can tell whether the parent that forked it is still alive.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // The child: only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        dup2(pipeFds[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent drops its write end so that a child that exits produces end-of-file instead of a
    // pipe that stays open.
    close(pipeFds[1]);
    stdoutFd_ = pipeFds[0];

    const auto deadline = std::chrono::steady_clock::now() + options_.startTimeout;
    std::string pending, line;
    while (baseUrl_.empty()) {
        if (!readLine(stdoutFd_, pending, line, deadline)) {
            // The destructor does not run for a constructor that throws, so the child is stopped
            // here.
            stop();
            throw std::runtime_error("plastinka-service (" + args[0] +
                                     ") did not report its address");
        }
        if (line.rfind("ca ", 0) == 0) caFile_ = line.substr(3);
        if (line.rfind("listening on ", 0) == 0) baseUrl_ = line.substr(13);
    }
}

LocalService::~LocalService() {
    stop();
    if (ownsDataDir_) {
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }
}

// SIGTERM first, then a check every 5 ms for up to 10 s before SIGKILL and a blocking wait; the
// child is always reaped, and setting pid_ to -1 turns later calls into no-ops.
void LocalService::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }
    if (stdoutFd_ >= 0) {
        close(stdoutFd_);
        stdoutFd_ = -1;
    }
}

// pathAndQuery must already be encoded; the headers are copied unchanged into the httplib request.
HttpReply LocalService::get(const std::string& pathAndQuery,
                            const std::multimap<std::string, std::string>& headers) {
    auto c = client(baseUrl_, caFile_);
    httplib::Headers h(headers.begin(), headers.end());
    return toReply(c.Get(pathAndQuery.c_str(), h), "GET " + pathAndQuery);
}

HttpReply LocalService::post(const std::string& path, const std::string& body,
                             const std::string& contentType,
                             const std::multimap<std::string, std::string>& headers) {
    auto c = client(baseUrl_, caFile_);
    httplib::Headers h(headers.begin(), headers.end());
    return toReply(c.Post(path.c_str(), h, body, contentType.c_str()), "POST " + path);
}

// A negative lifetime is passed as, for example, "expires_in=-60"; a reply without access_token
// makes at() throw.
std::string LocalService::token(int64_t userId, int64_t expiresInSeconds) {
    const Json json = adminJson(get("/_admin/token?user_id=" + std::to_string(userId) +
                                    "&expires_in=" + std::to_string(expiresInSeconds)),
                                "token");
    return json.at("access_token").get<std::string>();
}

// Every field is sent, defaults included; body is added only when set, so its absence is told
// apart from an empty body.
void LocalService::setFault(const FaultRule& rule) {
    Json json{{"path", rule.path},
              {"times", rule.times},
              {"delay_ms", rule.delayMs},
              {"status", rule.status},
              {"content_type", rule.contentType},
              {"not_json", rule.notJson},
              {"cut_after", rule.cutAfter},
              {"drop_after", rule.dropAfter},
              {"no_content_length", rule.noContentLength}};
    if (rule.body) json["body"] = *rule.body;
    adminJson(post("/_admin/faults", json.dump(), "application/json"), "set fault");
}

// Sent as a DELETE directly, since get() and post() cover only the other two methods.
void LocalService::clearFaults() {
    auto c = client(baseUrl_, caFile_);
    const HttpReply reply = toReply(c.Delete("/_admin/faults"), "clear faults");
    adminJson(reply, "clear faults");
}

// The prefix is query-encoded; the service joins repeated header names with ", ", so each name
// arrives here as one pair.
std::vector<ReceivedRequest> LocalService::requests(const std::string& pathPrefix) {
    const Json json = adminJson(
        get("/_admin/requests?path_prefix=" + httplib::detail::encode_query_param(pathPrefix)),
        "requests");
    std::vector<ReceivedRequest> out;
    for (const Json& entry : json) {
        ReceivedRequest r;
        r.sequence = entry.at("sequence").get<int64_t>();
        r.method = entry.at("method").get<std::string>();
        r.path = entry.at("path").get<std::string>();
        r.query = entry.at("query").get<std::string>();
        for (const auto& [name, value] : entry.at("headers").items()) {
            r.headers.emplace_back(name, value.get<std::string>());
        }
        out.push_back(std::move(r));
    }
    return out;
}

void LocalService::reset() { adminJson(post("/_admin/reset", "", "text/plain"), "reset"); }

void LocalService::populate(int64_t userId, int64_t count) {
    adminJson(post("/_admin/populate?user_id=" + std::to_string(userId) +
                       "&count=" + std::to_string(count),
                   "", "text/plain"),
              "populate");
}

// The double remainder keeps the step in 0..47 even for a negative aid, since C++ % keeps the
// sign. Example: aid 12 gives 440 Hz, and aid -1 gives step 47.
double toneFrequency(int64_t aid) {
    const int64_t step = ((aid % 48) + 48) % 48;
    return 220.0 * std::pow(2.0, static_cast<double>(step) / 12.0);
}

// The result is always between 3 and 20 seconds. Example: aid 1 gives 3 + 7 = 10, and aid 3 gives
// 21 mod 18 = 3, so 6.
int toneDurationSeconds(int64_t aid) {
    return 3 + static_cast<int>((((aid % 18) + 18) % 18) * 7 % 18);
}

}  // namespace plastinka::testing
