#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace plastinka::testing {

// An HTTP (or, given a certificate, HTTPS) server on 127.0.0.1 at a free
// port, running on its own thread for the life of the object. Bodies served
// with serve() answer range requests.
class TestHttpServer {
  public:
    TestHttpServer();
    TestHttpServer(const std::string& certFile, const std::string& keyFile);
    ~TestHttpServer();

    void serve(const std::string& path, std::string body, std::string contentType = "audio/mpeg");
    // Announces the whole body's length but closes the connection after
    // `sent` bytes.
    void serveCutShort(const std::string& path, std::string body, std::size_t sent);

    std::string url(const std::string& path) const;
    httplib::Server& server() { return *server_; }

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

  private:
    void start();

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
};

// A TCP port on 127.0.0.1 that takes connections but never answers.
class SilentPort {
  public:
    SilentPort();
    ~SilentPort();
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace plastinka::testing
