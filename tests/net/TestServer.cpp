/*
 * Runs an httplib HTTP or HTTPS server on a free loopback port on its own thread, records the
 * headers of each request, and offers a release latch that handlers can block on; it also provides
 * a bare listening socket that never answers. The constructor picks the server type and installs a
 * pre-routing hook that appends headers under mutex_. start() must follow route registration: it
 * binds, runs listen_after_bind on thread_, and polls is_running. The destructor releases waiters
 * first, then stops the server and joins the thread.
 */
#include "TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "SharedCertificates.h"

namespace plastinka::test {

TestServer::TestServer(Scheme scheme) : scheme_(scheme) {
    if (scheme == Scheme::Https) {
        // HTTPS serves the trusted certificate pair, so a client has to be given that pair's CA
        // file to accept it.
        const auto& certificates = sharedCertificates().trusted;
        server_ = std::make_unique<httplib::SSLServer>(certificates.certFile.c_str(),
                                                       certificates.keyFile.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // One request per connection: a connection kept alive would hold a
    // server thread (and the server's stop) for its idle time-out.
    server_->set_keep_alive_max_count(1);
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex_);
        headers_.push_back(request.headers);
        // Unhandled lets routing continue to the registered handler; this hook only records.
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

TestServer::~TestServer() {
    // Releasing first lets handlers blocked in waitForRelease return before stop() and the join.
    release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void TestServer::start() {
    // bind_to_any_port picks a free port and returns it; zero or less means the bind failed.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test server cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // This version of the library has no readiness signal: wait for it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // If the deadline passes, start() returns without an error; the 30 s bound only keeps a broken
    // server from hanging the test.
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string TestServer::url(const std::string& path) const {
    return std::string(scheme_ == Scheme::Https ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<httplib::Headers> TestServer::receivedHeaders() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

std::size_t TestServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return headers_.size();
}

bool TestServer::waitForRelease(double seconds) {
    std::unique_lock lock(mutex_);
    // The predicate catches a release that came before the wait and ignores spurious wake-ups; the
    // result is false only on time-out.
    return released_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return isReleased_; });
}

void TestServer::release() {
    {
        std::lock_guard lock(mutex_);
        // isReleased_ is never reset, so after one release every later wait returns true at once.
        isReleased_ = true;
    }
    released_.notify_all();
}

SilentListener::SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed sin_port is 0, so the kernel chooses the port; getsockname reads it back below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0) {
        throw std::runtime_error("cannot make a silent listener");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
}

std::string SilentListener::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace plastinka::test
