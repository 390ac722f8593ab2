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
    // Subsonic clients' secrets for an account, then exits: a new API key
    // (printed once), or the app password read from --password-file.
    std::string addApiKey;
    std::string appPassword;

    bool help = false;  // --help: print the usage and exit
};

// Parses the command line; on a mistake fills `error` and answers nothing.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

constexpr const char* kUsage =
    "usage: plastinka-service --data DIR [--host 127.0.0.1] [--port N]\n"
    "                         [--tls | --cert FILE --key FILE] [--seed demo] [--admin]\n"
    "                         [--library MUSIC_DIR --owner LOGIN [--rescan SECONDS]]\n"
    "       plastinka-service --data DIR --add-user LOGIN --password-file FILE\n"
    "       plastinka-service --data DIR --app-password LOGIN --password-file FILE\n"
    "       plastinka-service --data DIR --add-api-key LOGIN\n"
    "       plastinka-service --help\n";

// One line per option, as printed by --help.
constexpr const char* kOptionHelp =
    "\n"
    "options:\n"
    "  --data DIR            folder of the service's database, keys and certificates (required)\n"
    "  --host ADDRESS        address to listen on (default 127.0.0.1)\n"
    "  --port N              port to listen on (default 0: any free port, printed at start)\n"
    "  --tls                 serve HTTPS with a certificate made and kept in the data folder\n"
    "  --cert FILE           serve HTTPS with this certificate (PEM); needs --key\n"
    "  --key FILE            the private key (PEM) of --cert\n"
    "  --seed demo           fill a new data folder with the demo account and recordings\n"
    "  --admin               enable the test switches under /_admin/ (loopback clients only)\n"
    "  --library MUSIC_DIR   serve the music files of this folder as an account's recordings\n"
    "  --owner LOGIN         the account whose recordings the --library files become\n"
    "  --rescan SECONDS      how often the music folder is looked at again (default 300)\n"
    "  --add-user LOGIN      create the account, or set its password, then exit\n"
    "  --password-file FILE  file whose first line is the password for --add-user or "
    "--app-password\n"
    "  --app-password LOGIN  set the account's app password for Subsonic token sign-in, then exit\n"
    "  --add-api-key LOGIN   make a Subsonic API key for the account, print it once, then exit\n"
    "  --help                print this help and exit\n";

}  // namespace plastinka::service
