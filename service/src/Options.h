#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plastinka::service {

// plastinka-service --data DIR [--host 127.0.0.1] [--port N] [--tls] [--seed demo] [--admin]
struct Options {
    std::string dataDir;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    bool tls = false;
    std::string seed;  // "" or "demo"
    bool admin = false;
};

// Parses the command line; on a mistake fills `error` and answers nothing.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

constexpr const char* kUsage =
    "usage: plastinka-service --data DIR [--host 127.0.0.1] [--port N] [--tls] [--seed demo] "
    "[--admin]\n";

}  // namespace plastinka::service
