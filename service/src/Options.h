#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plastinka::service {

// plastinka-service --data DIR [--host 127.0.0.1] [--port N] [--tls | --cert FILE --key FILE]
//                   [--seed demo] [--admin] [--library MUSIC_DIR --owner LOGIN [--rescan S]]
// plastinka-service --data DIR --add-user LOGIN --password-file FILE
struct Options {
    std::string dataDir;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    bool tls = false;
    std::string certFile;  // the user's own certificate and key (PEM); implies TLS
    std::string keyFile;
    std::string seed;  // "" or "demo"
    bool admin = false;

    // Serving a folder of music as one account's recordings.
    std::string libraryDir;
    std::string owner;        // the login whose recordings they become
    int rescanSeconds = 300;  // how often the folder is looked at again

    // Account set-up: creates the account or changes its password, then exits.
    std::string addUser;
    std::string passwordFile;  // its first line is the password
};

// Parses the command line; on a mistake fills `error` and answers nothing.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

constexpr const char* kUsage =
    "usage: plastinka-service --data DIR [--host 127.0.0.1] [--port N]\n"
    "                         [--tls | --cert FILE --key FILE] [--seed demo] [--admin]\n"
    "                         [--library MUSIC_DIR --owner LOGIN [--rescan SECONDS]]\n"
    "       plastinka-service --data DIR --add-user LOGIN --password-file FILE\n";

}  // namespace plastinka::service
