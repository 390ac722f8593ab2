/*
 * Shared helpers for the player tests. LogCapture sends the log into a locked list of lines for as
 * long as it lives, and TempFolder makes a unique folder and deletes it with everything in it.
 * track and trackList build records shaped like the service's, and toneMp3 encodes each tone once
 * per process.
 */
#include "PlayerFixture.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/Log.h"
#include "support/Tone.h"

namespace plastinka::testing {

LogCapture::LogCapture() {
    // The sink's lambda holds its own copy of the shared pointer, and the mutex keeps writes from
    // the sink apart from reads through lines().
    log::setSink([lines = lines_](log::Level, const std::string& line) {
        std::lock_guard<std::mutex> lock(lines->mutex);
        lines->lines.push_back(line);
    });
}

// An empty sink is set on destruction, so no lines keep coming here after the capture is gone.
LogCapture::~LogCapture() { log::setSink({}); }

// Returns a copy made under the lock, so callers can read it without holding the mutex.
std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(lines_->mutex);
    return lines_->lines;
}

bool LogCapture::contains(const std::string& text) const {
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TempFolder::TempFolder() {
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array.
    char pattern[] = "/tmp/plastinka-player-XXXXXX";
    path_ = ::mkdtemp(pattern);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload never throws, so a folder that failed to delete leaves the
    // destructor quietly.
    std::filesystem::remove_all(path_, ignored);
}

json::Value track(std::int64_t aid, const std::string& url, const std::string& title,
                  std::int64_t owner) {
    return json::Value::dictionary({{"aid", json::Value::integer(aid)},
                                    {"owner_id", json::Value::integer(owner)},
                                    {"artist", json::Value::string("Artist")},
                                    {"title", json::Value::string(title)},
                                    {"url", json::Value::string(url)}});
}

json::Value trackList(std::vector<json::Value> records) {
    return json::Value::list(std::move(records));
}

const std::string& toneMp3(double frequency, double seconds) {
    // Keyed by (frequency, seconds). std::map never moves its entries, so the references handed
    // out stay valid; an empty entry means the tone is not encoded yet.
    static std::map<std::pair<double, double>, std::string> cache;
    auto& entry = cache[{frequency, seconds}];
    if (entry.empty()) entry = encodeMp3(sineTone(frequency, seconds));
    return entry;
}

}  // namespace plastinka::testing
