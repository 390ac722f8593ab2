/*
 * Runs a cpp-httplib server, plain or TLS, on a loopback port the system picks, with listening on
 * a thread the object owns, and registers canned GET handlers. Construction binds, starts
 * listen_after_bind on the thread and waits for is_running; destruction stops the server before
 * joining. SilentPort keeps a listening loopback socket that is never accepted from.
 */
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace plastinka::testing {

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {
    start();
}

TestHttpServer::TestHttpServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())),
      scheme_("https") {
    if (!server_->is_valid()) throw std::runtime_error("HTTPS test server: bad certificate");
    start();
}

void TestHttpServer::start() {
    // Binding before the thread starts makes port_ known when the constructor returns, so url()
    // works at once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // After ten seconds the constructor returns even if the server never reports running.
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestHttpServer::~TestHttpServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void TestHttpServer::serve(const std::string& path, std::string body, std::string contentType) {
    server_->Get(path, [body = std::move(body), contentType](const httplib::Request&,
                                                             httplib::Response& res) {
        res.set_content(body, contentType.c_str());
    });
}

void TestHttpServer::serveCutShort(const std::string& path, std::string body, std::size_t sent) {
    // The body is shared by the handler and every response's provider, so it lives as long as any
    // response still sends from it.
    auto shared = std::make_shared<std::string>(std::move(body));
    server_->Get(path, [shared, sent](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            shared->size(), "audio/mpeg",
            [shared, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Example: a 1000-byte body with sent 400 announces length 1000, writes bytes 0 to
                // 399, then returns false at offset 400 and the response ends short.
                if (offset >= sent) return false;  // drops the connection
                std::size_t n = std::min(length, sent - offset);
                sink.write(shared->data() + offset, n);
                return true;
            });
    });
}

std::string TestHttpServer::url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

SilentPort::SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("silent port: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

SilentPort::~SilentPort() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace plastinka::testing
