#pragma once

#include <memory>
#include <string>

#include "Options.h"

namespace httplib {
class Server;
}

namespace plastinka::service {

struct Context;

// The whole service: opens (and seeds) the data folder, makes the TLS files
// when asked, binds the port and serves until stop().
class Server {
  public:
    explicit Server(const Options& options);
    ~Server();

    // Binds the listening socket; answers the base address (scheme://host:port).
    std::string bind();
    const std::string& caFile() const { return caFile_; }
    // The state the handlers share (the store, the music folder …).
    Context& context() { return *ctx_; }
    // Serves until stop() is called from another thread.
    void run();
    void stop();

  private:
    void addRoutes();

    Options options_;
    std::unique_ptr<Context> ctx_;
    std::unique_ptr<httplib::Server> http_;
    std::string caFile_;
};

}  // namespace plastinka::service
