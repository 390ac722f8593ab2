#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plastinka::test {

// A real HTTP or HTTPS server on 127.0.0.1 at a free port, run on its own
// thread for the life of the object. Routes are added to server() before
// start(). Remembers the headers of every request it received.
class TestServer {
  public:
    enum class Scheme { Http, Https };

    explicit TestServer(Scheme scheme = Scheme::Http);
    ~TestServer();

    httplib::Server& server() { return *server_; }
    // Starts listening; returns once requests are accepted.
    void start();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path
    std::string url(const std::string& path = "/") const;

    // Headers of the requests received so far, in arrival order.
    std::vector<httplib::Headers> receivedHeaders() const;
    std::size_t requestCount() const;

    // Handlers that must hold a request open wait on this; it is released
    // (and the waits end) when the server stops.
    bool waitForRelease(double seconds);
    void release();

  private:
    Scheme scheme_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
    std::vector<httplib::Headers> headers_;
};

// A TCP listener on 127.0.0.1 that completes connections but never answers
// (nobody accepts them).
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    std::string url(const std::string& path = "/") const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace plastinka::test
