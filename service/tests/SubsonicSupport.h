#pragma once

// A music folder and an account set up for the Subsonic face, made at test
// time with sox, lame and flac, and the service serving it:
//   Kino / Ночь (1986, Rock): "First" (track 1, a PNG picture in its tags)
//                             and "Second" (track 2)
//   Floyd / Meddle:           "Echoes" (FLAC), cover.png beside it
//   "Кино - Группа крови.mp3" without tags
// Account "music" (password "s3cret word", app password "app pass 1" and an
// API key) owns the folder; account "other" has only a password.
#include <filesystem>
#include <string>

#include "ContractSupport.h"

namespace subsonic_test {

using contract::Json;
using plastinka::testing::HttpReply;
using plastinka::testing::LocalService;
namespace fs = std::filesystem;

struct MusicSetup {
    fs::path base, music, data;
    std::string apiKey;
    static constexpr const char* kPassword = "s3cret word";
    static constexpr const char* kAppPassword = "app pass 1";
    static constexpr const char* kOtherPassword = "other pass";

    // Makes the folder and the accounts (fails the test when a tool fails).
    void make(const std::string& name);
    LocalService* start() const;
    void remove() const;
};

std::string quote(const std::string& text);
void run(const std::string& command);
std::string readFile(const fs::path& path);
// Runs the service binary with the arguments; answers its exit code and
// what it printed on stdout and stderr together.
int runService(const std::vector<std::string>& args, std::string* output = nullptr);
std::string md5Hex(const std::string& text);

}  // namespace subsonic_test
