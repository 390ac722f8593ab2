// A music folder served by the local service, against its goals: importing
// 10 000 tagged files at 1 000 or more per second, a rescan of the same
// unchanged folder under 1 s, and audio.search over 100 000 recordings under
// 20 ms a query. Search is also set against the row-by-row scan it replaces.
// Each line ends with its ratio to the goal (below 1: within it).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Database.h"
#include "MusicLibrary.h"
#include "Store.h"
#include "Tone.h"
#include "Utf8.h"
#include "support/Measure.h"

namespace fs = std::filesystem;
using namespace plastinka::service;

namespace {

using bench::median;

// Elapsed wall time in seconds as a double; the steady clock is not moved by changes to the system
// clock, so a timed span never comes out negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An ID3v2.3 text frame.
std::string frame(const char* id, const std::string& text) {
    // The encoding byte opens the frame body, so the size written below counts it: "Song 5" gives
    // a 7-byte body.
    std::string body = std::string(1, '\3') + text;  // UTF-8 (read by every ID3 reader we use)
    // Takes exactly the four identifier characters and leaves out the string's terminating zero.
    std::string out(id, 4);
    // A frame's size is a plain 32-bit big-endian count, not syncsafe; each char cast keeps the
    // low 8 bits, so a 300-byte body is written as 00 00 01 2C.
    const auto size = static_cast<uint32_t>(body.size());
    out += static_cast<char>(size >> 24);
    out += static_cast<char>(size >> 16);
    out += static_cast<char>(size >> 8);
    out += static_cast<char>(size);
    // Two zero flag bytes close the 10-byte frame header.
    out += std::string(2, '\0');
    return out + body;
}

// Builds the tag that opens each file: a 10-byte header, then the artist, title, album and track
// frames; main appends the audio bytes after it.
std::string id3(const std::string& artist, const std::string& title, const std::string& album,
                int track) {
    const std::string frames = frame("TPE1", artist) + frame("TIT2", title) + frame("TALB", album) +
                               frame("TRCK", std::to_string(track));
    std::string out = "ID3";
    // Version byte 3, revision 0, then a zero flags byte.
    out += '\3';
    out += '\0';
    out += '\0';
    // The header size counts only the frames, 7 bits per byte: 200 bytes is 128 + 72, written as
    // 00 00 01 48.
    const auto size = static_cast<uint32_t>(frames.size());  // syncsafe
    out += static_cast<char>((size >> 21) & 0x7F);
    out += static_cast<char>((size >> 14) & 0x7F);
    out += static_cast<char>((size >> 7) & 0x7F);
    out += static_cast<char>(size & 0x7F);
    return out + frames;
}

}  // namespace

int main() {
    // Anything left under this folder by an earlier run is removed first, so the first scan finds
    // only this run's 10 000 files.
    const fs::path base = fs::temp_directory_path() / "plastinka-library-bench";
    fs::remove_all(base);
    const fs::path music = base / "music";

    // The audio of every file: the first frames of a real MP3 (about 4 KB).
    const std::string mp3 = encodeToneMp3(7);
    // At most 4 096 bytes; a shorter encoding is used whole.
    const std::string audio = mp3.substr(0, std::min<size_t>(mp3.size(), 4096));
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        // Ten files per album and ten albums per artist: i = 1234 goes to Artist 12/Album
        // 123/4.mp3 with track 5, so there are 1 000 albums under 100 artists.
        const fs::path dir =
            music / ("Artist " + std::to_string(i / 100)) / ("Album " + std::to_string(i / 10));
        // Each album folder is created by the first of its ten files, so the later nine can be
        // written into it.
        if (i % 10 == 0) fs::create_directories(dir);
        std::ofstream(dir / (std::to_string(i % 10) + ".mp3"), std::ios::binary)
            << id3("Artist " + std::to_string(i / 100), "Song " + std::to_string(i),
                   "Album " + std::to_string(i / 10), i % 10 + 1)
            << audio;
    }

    Database db((base / "service.sqlite3").string());
    Store store(db);
    store.createSchema();
    // The schema has to exist before the owner is made, and the library's files are scanned into
    // that owner's account.
    const int64_t owner = store.setPassword("music", "password");
    MusicLibrary library(db, music.string(), owner);

    auto start = std::chrono::steady_clock::now();
    const ScanReport first = library.scan();
    const double importSeconds = secondsSince(start);
    // Files added per second: 10 000 files in 4 s give 2 500/s, which the printed line turns into
    // a ratio of 0.40.
    const double perSecond = first.added / importSeconds;
    start = std::chrono::steady_clock::now();
    // The folder has not changed, so every file should come back as unchanged.
    const ScanReport again = library.scan();
    const double rescanSeconds = secondsSince(start);

    std::printf("%-44s %12s %12s %8s\n", "measure", "value", "goal", "ratio");
    // For a rate the ratio is goal / value, so that here too below 1 means within the goal.
    std::printf("%-44s %9.0f/s %10.0f/s %8.2f\n", "import of 10 000 tagged MP3 files", perSecond,
                1000.0, 1000.0 / perSecond);
    std::printf("%-44s %10.3f s %10.3f s %8.2f\n", "rescan, nothing changed", rescanSeconds, 1.0,
                rescanSeconds / 1.0);
    // With wrong counts the timings would measure something else, so the run stops with an error
    // before the search part.
    if (first.added != kFiles || again.unchanged != kFiles) {
        std::fprintf(stderr, "import found %zu, rescan kept %zu of %d\n", first.added,
                     again.unchanged, kFiles);
        return 1;
    }

    // Search over 100 000 recordings in all.
    store.populate(owner + 1, 100000 - kFiles);
    // Covers mixed case, a match inside a word ("ong 4"), a query that matches nothing and one
    // with a trailing space.
    const std::vector<std::string> queries{"song 12",    "artist 7",  "album 99", "take 3",
                                           "track 5000", "load art",  "nothing",  "SONG 9999",
                                           "ong 4",      "album 1 - "};
    std::vector<double> indexed, scanned;
    for (int round = 0; round < 3; ++round) {
        for (const std::string& q : queries) {
            start = std::chrono::steady_clock::now();
            // Each query is timed 3 times, giving 30 samples for the median; the scan below reads
            // the same page size of 200.
            const auto found = store.search(q, 0, 200);
            indexed.push_back(secondsSince(start) * 1000);
            // Folding is done before the clock starts, so the scan's time is only the SQL;
            // comparing against the folded search_text is what makes the scan ignore case.
            const std::string folded = foldCase(q);
            start = std::chrono::steady_clock::now();
            // The scan every query took before the index: count and one page.
            db.read([&](Connection& c) {
                // Like the old scan, it pays for a full count of the matches plus one ordered
                // page.
                auto total =
                    c.prepare("SELECT count(*) FROM recordings WHERE instr(search_text, ?) > 0");
                total.bind(1, folded);
                total.step();
                auto page = c.prepare(
                    "SELECT aid FROM recordings WHERE instr(search_text, ?) > 0 ORDER BY aid "
                    "LIMIT 200");
                page.bind(1, folded);
                // Stepping through every row makes the page query really run.
                while (page.step()) {
                }
                return 0;
            });
            scanned.push_back(secondsSince(start) * 1000);
        }
    }
    const double searchMs = median(indexed);
    std::printf("%-44s %9.2f ms %9.2f ms %8.2f\n", "audio.search over 100 000, median", searchMs,
                20.0, searchMs / 20.0);
    // Index time over scan time: below 1 means the index is faster.
    std::printf("%-44s %9.2f ms %12s %8.2f\n", "  against the row-by-row scan (peer)",
                median(scanned), "", searchMs / median(scanned));
    fs::remove_all(base);
    return 0;
}
