// A Subsonic client nobody here wrote: the npm package subsonic-api (pinned
// by subsonic-client/package-lock.json) runs subsonic-client/client.mjs
// against the service serving a music folder made at test time. The package
// is installed with npm ci into a folder of the build tree; the test is
// skipped only when npm cannot reach its registry.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "SubsonicSupport.h"

using namespace subsonic_test;

namespace {

int shell(const std::string& command, std::string& output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The client folder in the build tree, with its node_modules installed.
// Answers an empty path (with the reason in `why`) when npm is unreachable.
fs::path installClient(std::string& why) {
    const fs::path source = fs::path(PLASTINKA_SOURCE_DIR) / "service/tests/subsonic-client";
    const fs::path folder = fs::path(PLASTINKA_BINARY_DIR) / "service/subsonic-client";
    fs::create_directories(folder);
    for (const char* name : {"package.json", "package-lock.json", "client.mjs"}) {
        fs::copy_file(source / name, folder / name, fs::copy_options::overwrite_existing);
    }
    if (readFile(folder / "node_modules/subsonic-api/package.json")
            .find("\"version\": \"3.3.1\"") != std::string::npos) {
        return folder;
    }
    std::string output;
    if (shell("cd " + quote(folder.string()) + " && npm ci --no-audit --no-fund", output) == 0) {
        return folder;
    }
    std::string ping;
    if (shell("npm ping", ping) != 0) {
        why = "npm cannot reach its registry, so the subsonic-api client cannot be installed: " +
              ping.substr(0, 300);
        return {};
    }
    ADD_FAILURE() << "npm ci failed although the registry answers:\n" << output;
    return {};
}

TEST(SubsonicClient, TheNpmClientListsSearchesStreamsAndEdits) {
    std::string why;
    const fs::path client = installClient(why);
    if (client.empty()) {
        if (!why.empty()) GTEST_SKIP() << why;
        return;
    }
    MusicSetup setup;
    setup.make("plastinka-subsonic-client");
    std::unique_ptr<LocalService> service(setup.start());
    const std::string environment = "SUBSONIC_URL=" + quote(service->baseUrl()) +
                                    " API_KEY=" + quote(setup.apiKey) +
                                    " PASSWORD=" + quote(MusicSetup::kPassword) +
                                    " APP_PASSWORD=" + quote(MusicSetup::kAppPassword) +
                                    " OTHER_PASSWORD=" + quote(MusicSetup::kOtherPassword) +
                                    " MUSIC=" + quote(setup.music.string()) +
                                    " PICTURE=" + quote((setup.base / "picture.png").string()) +
                                    " OWN_TOKEN=" + quote(service->token(1));
    std::string output;
    const int status = shell(
        "cd " + quote(client.string()) + " && env " + environment + " node client.mjs", output);
    std::cout << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("all checks passed"), std::string::npos);
    service.reset();
    setup.remove();
}

}  // namespace
