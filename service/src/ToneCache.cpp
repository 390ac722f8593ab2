/*
 * Serves each aid's MP3 from a small in-memory map, then from a file in the directory. Only when
 * both miss does it encode the tone and write the file. All of this runs under one mutex, and
 * callers share the returned immutable bytes.
 */
#include "ToneCache.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tone.h"

namespace plastinka::service {

ToneCache::ToneCache(std::string directory) : directory_(std::move(directory)) {
    std::filesystem::create_directories(directory_);
}

std::shared_ptr<const std::string> ToneCache::mp3(int64_t aid) {
    // One lock for lookup and making: two requests for a new aid make it once.
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto found = recent_.find(aid); found != recent_.end()) return found->second;

    const std::string path = directory_ + "/" + std::to_string(aid) + ".mp3";
    std::string bytes;
    // A missing, unreadable or empty file counts as absent, and the tone is encoded again.
    if (std::ifstream in(path, std::ios::binary); in) {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        bytes = buffer.str();
    }
    if (bytes.empty()) {
        bytes = encodeToneMp3(aid);
        // The bytes are written under a .tmp name and then renamed, so the .mp3 path never holds a
        // half-written file. A failed rename is ignored, and the bytes are still served.
        const std::string temporary = path + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::error_code ignored;
        std::filesystem::rename(temporary, path, ignored);
    }
    // The map is ordered by aid, so this drops the entry with the smallest aid and keeps at most
    // 32 entries.
    if (recent_.size() >= 32) recent_.erase(recent_.begin());
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    recent_.emplace(aid, shared);
    return shared;
}

}  // namespace plastinka::service
