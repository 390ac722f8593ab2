// The Subsonic face at 100 000 recordings, against its goals: search3 within
// 20 ms, getAlbumList2 and getArtists within 50 ms, the whole library read
// through search3 in pages of 500 within 10 s, and the service's resident
// memory within 60 MB. The library (2 000 artists, 10 000 albums of 10
// tagged tracks) is written into a data folder as a scan would write it,
// then the real service is started on it and asked over loopback. Each line
// ends with its ratio to the goal (below 1: within it).
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Database.h"
#include "LibraryIndex.h"
#include "LocalService.h"
#include "Store.h"
#include "subsonic/Catalogue.h"
#include "subsonic/Credentials.h"
#include "support/Measure.h"

namespace fs = std::filesystem;
using namespace plastinka::service;
using plastinka::testing::LocalService;

namespace {

// Sets both how many recordings are written and how many the full read must return.
constexpr int kRecordings = 100000;

// Writes the library straight into the database the service will open, and returns an API key for
// its owner.
std::string makeLibrary(const fs::path& data) {
    fs::create_directories(data);
    Database db((data / "service.sqlite3").string());
    Store store(db);
    store.createSchema();
    // The store, credential and catalogue tables are all created before the owner is set up.
    subsonic::Credentials credentials(db, data.string());
    credentials.createSchema();
    subsonic::Catalogue(db).createSchema();
    const int64_t owner = store.setPassword("bench", "bench password");
    LibraryIndex index(db);
    // All 100 000 files are collected into one change set and applied in a single call.
    LibraryIndex::Changes changes;
    const char* genres[] = {"Rock", "Jazz", "Pop", "Folk", "Blues"};
    for (int i = 0; i < kRecordings; ++i) {
        LibraryFile f;
        // Ten tracks to an album, five albums to an artist: i = 12345 is track 6 of Album 1234 by
        // Artist 246, year 1994, genre Blues, 285 s long.
        const int album = i / 10, artist = i / 50;
        f.path = "Artist " + std::to_string(artist) + "/Album " + std::to_string(album) + "/" +
                 std::to_string(i % 10) + ".mp3";
        // Size and mtime are the same for every file.
        f.size = 4000000;
        f.mtimeNs = 1;
        f.extension = "mp3";
        f.tags.artist = "Artist " + std::to_string(artist);
        f.tags.title = "Song " + std::to_string(i) + " of the night";
        f.tags.album = "Album " + std::to_string(album);
        f.tags.track = i % 10 + 1;
        f.tags.year = 1960 + album % 60;
        f.tags.genre = genres[album % 5];
        f.tags.duration = 180 + i % 120;
        f.tags.bitrate = 320;
        changes.added.push_back(std::move(f));
    }
    index.apply(owner, changes);
    return credentials.addApiKey(owner);
}

// Resident memory in kB, from the VmRSS line of the process's status file; stol skips the spaces
// and stops at " kB", and -1 comes back if no such line is found.
long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main() {
    const fs::path data = fs::temp_directory_path() / "plastinka-subsonic-bench";
    fs::remove_all(data);
    std::string key;
    // Measures only the writing of the library; the service has not been started yet.
    const double writing = bench::seconds([&] { key = makeLibrary(data); });

    plastinka::testing::LocalServiceOptions options;
    // The service starts with no demo seed and no admin, on the folder just written.
    options.seedDemo = false;
    options.admin = false;
    options.dataDir = data.string();
    LocalService service(options);
    httplib::Client client(service.baseUrl());
    // 60 s leaves room for large pages and for a slow first answer.
    client.set_read_timeout(60, 0);
    // Every call carries the API key and asks for JSON.
    const std::string auth = "apiKey=" + key + "&f=json";
    // Any failed call ends the process with exit 1, so a timing is never taken from an error
    // reply; it returns the body's size.
    const auto ask = [&](const std::string& call, const std::string& query) {
        const auto reply = client.Get("/rest/" + call + "?" + auth + "&" + query);
        if (!reply || reply->status != 200 ||
            reply->body.find("\"status\":\"ok\"") == std::string::npos) {
            std::fprintf(stderr, "%s?%s failed\n", call.c_str(), query.c_str());
            std::exit(1);
        }
        return reply->body.size();
    };
    // The first call confirms that the key is accepted.
    ask("ping", "");
    ask("getArtists", "");  // places nothing new; warms the caches as a client's first look would

    // Runs every query 3 times and returns the median, so 20 queries give 60 samples.
    const auto timed = [&](const std::string& call, const std::vector<std::string>& queries) {
        std::vector<double> ms;
        for (int round = 0; round < 3; ++round) {
            for (const auto& q : queries)
                ms.push_back(1000 * bench::seconds([&] { ask(call, q); }));
        }
        return bench::median(ms);
    };
    std::vector<std::string> searches;
    // Numbers 0, 4999, …, 94981 all lie below 100 000, so each query names real songs.
    for (int i = 0; i < 20; ++i) searches.push_back("query=song%20" + std::to_string(i * 4999));
    std::vector<std::string> shortSearches = {"query=7", "query=42", "query=ab"};
    std::vector<std::string> lists;
    for (const char* type : {"random", "newest", "alphabeticalByName", "alphabeticalByArtist",
                             "frequent", "recent", "starred"}) {
        // With the 7 types here and the two below, there are 9 list types in all.
        lists.push_back(std::string("type=") + type + "&size=50&offset=100");
    }
    lists.push_back("type=byYear&fromYear=1970&toYear=1980&size=50");
    lists.push_back("type=byGenre&genre=Jazz&size=50");

    const double search = timed("search3", searches);
    const double searchShort = timed("search3", shortSearches);
    const double albumList = timed("getAlbumList2", lists);
    double slowestList = 0;
    std::string slowestType;
    for (const auto& q : lists) {
        // Each type is timed again on its own (3 samples) to find the slowest.
        const double ms = timed("getAlbumList2", {q});
        if (ms > slowestList) {
            slowestList = ms;
            // Cuts out the text between "type=" and the first '&': "type=byYear&fromYear=…" gives
            // "byYear".
            slowestType = q.substr(5, q.find('&') - 5);
        }
    }
    const double artists = timed("getArtists", {""});
    size_t songs = 0;
    const double whole = bench::seconds([&] {
        // An empty query pages through every song; 100 000 fill 200 pages, and the 201st, empty,
        // ends the loop.
        for (int offset = 0;; offset += 500) {
            const auto reply = client.Get("/rest/search3?" + auth +
                                          "&query=&artistCount=0&albumCount=0&songCount=500"
                                          "&songOffset=" +
                                          std::to_string(offset));
            const auto json = nlohmann::json::parse(reply->body);
            const auto& page = json["subsonic-response"]["searchResult3"]["song"];
            songs += page.size();
            if (page.size() < 500) break;
        }
    });
    // Read after all the calls, so it includes whatever those calls left in memory.
    const double residentMb = residentKb(service.pid()) / 1024.0;

    std::printf("Subsonic API at %d recordings (library written in %.1f s)\n", kRecordings,
                writing);
    std::printf("%-44s %10s %8s %7s\n", "measure", "value", "goal", "ratio");
    const auto row = [](const char* what, double value, double goal, const char* unit) {
        std::printf("%-44s %7.1f %-2s %5.0f %-2s %6.2f\n", what, value, unit, goal, unit,
                    value / goal);
    };
    row("search3, 3+ letters (median of 60)", search, 20, "ms");
    row("search3, 1-2 letters (median of 9)", searchShort, 20, "ms");
    row("getAlbumList2, size 50, 9 types (median)", albumList, 50, "ms");
    row(("getAlbumList2, slowest type: " + slowestType).c_str(), slowestList, 50, "ms");
    row("getArtists, 2 000 artists (median of 3)", artists, 50, "ms");
    row("whole library by search3 pages of 500", whole, 10, "s");
    row("service resident memory afterwards", residentMb, 60, "MB");
    // The table is printed first, so the timings are shown even when the count is wrong.
    if (songs != static_cast<size_t>(kRecordings)) {
        std::printf("the pages held %zu songs, not %d\n", songs, kRecordings);
        return 1;
    }
    // The service is stopped before the folder it uses is removed.
    service.stop();
    fs::remove_all(data);
    return 0;
}
