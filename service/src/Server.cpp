#include "Server.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Handlers.h"
#include "Query.h"
#include "Seed.h"
#include "ServiceLog.h"
#include "Tls.h"
#include "subsonic/Endpoint.h"

namespace plastinka::service {
namespace {

using Handler = std::function<void(Context&, const Request&, Response&)>;

void replaceContentType(Response& res, const std::string& type) {
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", type);
}

void applyFault(const FaultRule& rule, Response& res) {
    if (rule.status != 0) res.status = rule.status;
    if (rule.body) res.body = *rule.body;
    if (rule.notJson) {
        res.body = "<html><body><h1>502 Bad Gateway</h1><p>upstream failed</p></body></html>\n";
    }
    if (!rule.contentType.empty()) replaceContentType(res, rule.contentType);
    if (rule.cutAfter >= 0 && res.body.size() > static_cast<size_t>(rule.cutAfter)) {
        res.body.resize(static_cast<size_t>(rule.cutAfter));
    }
    const std::string type = res.get_header_value("Content-Type");
    if (rule.dropAfter >= 0) {
        // The full length is announced, then the connection closes early.
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        const size_t keep = std::min(body->size(), static_cast<size_t>(rule.dropAfter));
        res.headers.erase("Content-Type");
        res.set_content_provider(
            body->size(), type,
            [body, keep](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset >= keep) return false;
                sink.write(body->data() + offset, std::min(length, keep - offset));
                return true;
            });
    } else if (rule.noContentLength) {
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        res.headers.erase("Content-Type");
        res.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink& sink) {
            if (offset < body->size()) {
                sink.write(body->data() + offset, std::min<size_t>(4096, body->size() - offset));
            } else {
                sink.done();
            }
            return true;
        });
    }
}

std::string urlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool isPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

// Far above what browsers and the player send (a few hundred bytes, a few
// kilobytes with cookies); beyond it a request is refused with 431.
constexpr size_t kMaximumHeaderBytes = 64 * 1024;
constexpr size_t kMaximumHeaderCount = 128;
// Bodies: 1 MB for the service's own routes, 2 MB for the Subsonic API's
// form posts (whose clients may send long lists of ids), refused past that.
constexpr size_t kLargestBody = 2 << 20;

// Set on the worker whose request was refused for its headers: the memory
// the library took to read them is handed back to the system when that
// connection ends (freed small blocks would otherwise stay with the process).
thread_local bool trimWanted = false;

bool headersTooLarge(const Request& req) {
    size_t bytes = 0;
    size_t count = 0;
    for (const auto& [name, value] : req.headers) {
        if (isPseudoHeader(name)) continue;
        bytes += name.size() + value.size() + 4;  // ": " and CRLF
        ++count;
    }
    return bytes > kMaximumHeaderBytes || count > kMaximumHeaderCount;
}

// Workers made as connections need them, up to a limit. A connection holds
// its worker for its whole life (kept alive, or sending slowly), so with a
// fixed pool a few slow clients would leave normal requests waiting.
class GrowingPool final : public httplib::TaskQueue {
  public:
    explicit GrowingPool(size_t maximum) : maximum_(maximum) {}

    void enqueue(std::function<void()> job) override {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_ && threads_.size() < maximum_) {
            threads_.emplace_back([this] { work(); });
        } else {
            wake_.notify_one();
        }
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // No new threads once stopping; the list is only read from here on.
        for (auto& thread : threads_) thread.join();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++idle_;
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                --idle_;
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
            if (std::exchange(trimWanted, false)) malloc_trim(0);
        }
    }

    const size_t maximum_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace

Server::Server(const Options& options) : options_(options) {
    std::filesystem::create_directories(options_.dataDir);
    ctx_ = std::make_unique<Context>(options_.dataDir);
    ctx_->store.createSchema();
    ctx_->subsonicCredentials.createSchema();
    ctx_->catalogue.createSchema();
    if (options_.seed == "demo") seedDemo(ctx_->store);
    ctx_->tls = options_.tls;
    if (!options_.certFile.empty()) {
        // The user's own certificate: clients already trust its issuer.
        http_ = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(),
                                                     options_.keyFile.c_str());
        if (!http_->is_valid()) {
            throw std::runtime_error("the TLS server could not load " + options_.certFile +
                                     " and " + options_.keyFile);
        }
    } else if (options_.tls) {
        const TlsFiles files = ensureTlsFiles(options_.dataDir, certificateNamesFor(options_.host));
        caFile_ = std::filesystem::absolute(files.caFile).string();
        http_ = std::make_unique<httplib::SSLServer>(files.certFile.c_str(), files.keyFile.c_str());
        if (!http_->is_valid()) throw std::runtime_error("the TLS server could not load its files");
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    // Keep-alive connections hold a worker each: workers are added as they
    // are needed (a player's parallel requests, streams, a test's client, and
    // slow clients too, which must not make the others wait).
    http_->new_task_queue = [] { return new GrowingPool(256); };
    // How long the server waits for each read of a request's headers or
    // body: a client that stalls for longer loses its connection.
    http_->set_read_timeout(5, 0);
    http_->set_write_timeout(10, 0);
    http_->set_payload_max_length(kLargestBody);
    http_->set_keep_alive_max_count(10000);
    http_->set_tcp_nodelay(true);  // head and body go out as separate writes
    addRoutes();
}

Server::~Server() = default;

void Server::addRoutes() {
    Context& ctx = *ctx_;
    auto& http = *http_;

    // Requests are recorded only for the test switches (--admin).
    const bool record = options_.admin;
    http.set_pre_routing_handler([&ctx, record](const Request& req, Response& res) {
        if (headersTooLarge(req)) {
            trimWanted = true;
            res.status = 431;
            res.set_header("Connection", "close");
            res.set_content("request header fields too large\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (record && req.path.rfind("/_admin/", 0) != 0) {
            RecordedRequest r;
            r.method = req.method;
            r.path = req.path;
            const size_t q = req.target.find('?');
            if (q != std::string::npos) r.query = req.target.substr(q + 1);
            for (const auto& [name, value] : req.headers) {
                if (!isPseudoHeader(name)) r.headers.emplace_back(name, value);
            }
            ctx.requests.add(std::move(r));
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The sign-in page's query carries an unescaped redirect_uri with a
    // second '?', which the HTTP library refuses as a malformed request line
    // (400) and routes nowhere, before it reads the headers. Its error
    // handler still sees the target: answer with a redirect to the same
    // query, escaped, so the browser asks again in a form the library
    // accepts (and this time with its cookies). The headers of the refused
    // request are still unread on the connection, where they would be taken
    // for the next request: the redirect closes it, and the browser asks
    // again on a fresh one.
    httplib::Server::HandlerWithResponse onError = [&ctx, record](const Request& req,
                                                                  Response& res) {
        const std::string prefix = "/authorize?";
        if (res.status != 400 || req.method != "GET" || req.target.rfind(prefix, 0) != 0 ||
            !req.headers.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        RecordedRequest r;
        r.method = req.method;
        r.path = "/authorize";
        r.query = req.target.substr(prefix.size());
        const std::string location = prefix + escapeQuery(r.query);
        if (record) ctx.requests.add(std::move(r));
        res.status = 302;
        res.set_header("Location", location);
        res.set_header("Cache-Control", "no-store");
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    };
    http.set_error_handler(std::move(onError));

    // Every route goes through here: fault switches, errors turned into a
    // 500 instead of a dropped connection, and our own range handling.
    const auto wrap = [&ctx](Handler handler, bool adminOnly) {
        return [&ctx, handler, adminOnly](const Request& req, Response& res) {
            if (adminOnly && !isLoopback(req.remote_addr)) {
                res.status = 403;
                res.set_content("forbidden\n", "text/plain");
                return;
            }
            const auto fault = adminOnly ? std::nullopt : ctx.faults.take(req.path);
            if (fault && fault->delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
            }
            try {
                handler(ctx, req, res);
            } catch (const std::exception& e) {
                logLine("error", req.method + " " + req.path + " failed: " + e.what());
                res = Response();
                res.status = 500;
                res.set_content("internal error\n", "text/plain");
            }
            if (fault) applyFault(*fault, res);
            // Ranges were answered by the handler (or deliberately ignored);
            // the library must not cut the body a second time.
            const_cast<Request&>(req).ranges.clear();
        };
    };

    http.Get(R"(/method/([^/]*))", wrap(handleMethod, false));
    // A body is read in whole before its handler runs, within a time limit:
    // a client that sends it slowly, however steadily, loses the connection
    // instead of holding a worker.
    const auto withBody = [](httplib::Server::Handler handler, size_t kBodyBytes = 1 << 20,
                             httplib::Server::Handler refuse = nullptr) {
        return [handler, kBodyBytes, refuse](const Request& req, Response& res,
                                             const httplib::ContentReader& content) {
            constexpr auto kBodyTime = std::chrono::seconds(10);
            const auto deadline = std::chrono::steady_clock::now() + kBodyTime;
            std::string body;
            const bool whole = content([&](const char* data, size_t length) {
                body.append(data, length);
                return body.size() <= kBodyBytes && std::chrono::steady_clock::now() < deadline;
            });
            if (!whole && refuse) {
                refuse(req, res);
                res.set_header("Connection", "close");
                return;
            }
            if (!whole) {
                res.status = 408;
                res.set_header("Connection", "close");
                res.set_content("request body too slow or too large\n", "text/plain");
                return;
            }
            Request complete = req;
            complete.body = std::move(body);
            handler(complete, res);
        };
    };
    http.Post(R"(/method/([^/]*))", withBody(wrap(handleMethod, false)));
    http.Get("/authorize", wrap(handleAuthorize, false));
    http.Post("/login", withBody(wrap(handleLogin, false)));
    http.Get("/login", wrap(handleLoginPage, false));
    http.Get("/blank.html", wrap(handleBlank, false));
    http.Get(R"(/audio/(\d{1,18})\.(mp3|flac|ogg|oga|opus|m4a))", wrap(handleAudio, false));
    http.Get(R"(/photo/(\d{1,18})_(\d{1,4})\.png)", wrap(handlePhoto, false));
    // The Subsonic API; any other name under /rest/ gets the API's own
    // "not found" answer rather than a bare 404.
    http.Get(R"(/rest/([A-Za-z0-9]{1,64})(?:\.view)?)", wrap(subsonic::handleRest, false));
    http.Post(R"(/rest/([A-Za-z0-9]{1,64})(?:\.view)?)",
              withBody(wrap(subsonic::handleRest, false), kLargestBody, subsonic::refuseTooLarge));
    http.Get(R"(/rest/(.*))", wrap(subsonic::handleRest, false));
    http.Post(R"(/rest/(.*))",
              withBody(wrap(subsonic::handleRest, false), kLargestBody, subsonic::refuseTooLarge));

    if (options_.admin) {
        http.Get("/_admin/requests", wrap(handleAdminRequests, true));
        http.Get("/_admin/token", wrap(handleAdminToken, true));
        http.Get("/_admin/reset", wrap(handleAdminReset, true));
        http.Post("/_admin/reset", wrap(handleAdminReset, true));
        http.Get("/_admin/faults", wrap(handleAdminFaultsList, true));
        http.Post("/_admin/faults", wrap(handleAdminFaultsAdd, true));
        http.Delete("/_admin/faults", wrap(handleAdminFaultsClear, true));
        http.Post("/_admin/populate", wrap(handleAdminPopulate, true));
    }
}

std::string Server::bind() {
    int port = options_.port;
    if (port == 0) {
        port = http_->bind_to_any_port(options_.host);
    } else if (!http_->bind_to_port(options_.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        throw std::runtime_error("cannot listen on " + options_.host + ":" +
                                 std::to_string(options_.port));
    }
    const std::string scheme = options_.tls ? "https://" : "http://";
    ctx_->baseUrl = scheme + urlHost(options_.host) + ":" + std::to_string(port);
    return ctx_->baseUrl;
}

void Server::run() { http_->listen_after_bind(); }

void Server::stop() { http_->stop(); }

}  // namespace plastinka::service
