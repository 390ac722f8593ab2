/*
 * Gives the playlist tests scratch folders for each test, JSON file reading and writing that
 * report failures through gtest, sample track records and a log sink that gathers lines under a
 * mutex. freshFolder builds its path from the process id and the running test's suite and name, so
 * separate processes and separate tests don't share files. LogCapture replaces the global log sink
 * while it lives. Destroying any capture empties the sink, even if another capture set it later.
 */
#include "PlaylistsTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace plastinka::test {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the folder segment is "none".
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    fs::path folder = fs::temp_directory_path() /
                      ("plastinka-playlists-" + std::to_string(::getpid())) / test / name;
    // Removing first empties a folder left behind by an earlier run of the same test under the
    // same process id.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

json::Value readJson(const fs::path& path) {
    auto bytes = files::readAll(path);
    EXPECT_TRUE(bytes) << path;
    // A missing or unreadable file records a non-fatal failure and gives a null Value, so the test
    // goes on.
    if (!bytes) return json::Value();
    auto value = json::deserialize(*bytes);
    EXPECT_TRUE(value) << path << ": " << *bytes;
    return value.value_or(json::Value());
}

void writeJson(const fs::path& path, const json::Value& value) {
    // ASSERT_TRUE in a void helper returns only from writeJson, not from the calling test.
    auto bytes = json::JSONSerializer::serializer().serializeObject(value);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(files::writeAtomically(path, *bytes));
}

json::Value track(int aid, const std::string& title) {
    return json::Value::dictionary({{"aid", json::Value::int32(aid)},
                                    {"owner_id", json::Value::int32(1)},
                                    {"artist", json::Value::string("Artist")},
                                    {"title", json::Value::string(title)},
                                    {"duration", json::Value::int32(180)},
                                    {"url", json::Value::string("http://127.0.0.1/a.mp3")}});
}

std::vector<std::string> aidsOf(const json::Value& list) {
    std::vector<std::string> aids;
    for (const auto& item : list.asList()) {
        const json::Value* aid = item.find("aid");
        aids.push_back(aid ? aid->textForm() : "?");
    }
    return aids;
}

std::vector<fs::path> asideFiles(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : files::list(folder))
        if (entry.rfind(name + ".unreadable-", 0) == 0) found.push_back(folder / entry);
    return found;
}

LogCapture::LogCapture() {
    // The lambda captures this, and lines may be logged from other threads, hence the lock.
    log::setSink([this](log::Level, const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() { log::setSink({}); }

bool LogCapture::has(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller can read it while logging goes on.
    return lines_;
}

}  // namespace plastinka::test
