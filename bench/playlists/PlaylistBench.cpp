// A local playlist of 10 000 records, as the user meets it:
// - opening it: the file read and parsed into the shared list and the
//   playlist screen's rows shown and painted, all on the main thread; its
//   peer is RapidJSON reading and parsing the same file into a document;
// - appending one record to it from the add-items screen (the record added,
//   the whole file rewritten atomically), once while the file is as the
//   store left it and once after something else changed it (so it is read
//   again first); the peer is writing the same list once with the JSON
//   writer (serialise, then the same atomic write), and, for scale, a plain
//   atomic write of the finished bytes.
// Rounds alternate between ours and the peers so both meet the same cache and
// load; the medians are printed with their ratios.
#include <rapidjson/document.h>
#include <sys/time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "core/Shared.h"
#include "json/JSONSerializer.h"
#include "json/Value.h"
#include "library/LocalPlaylistStore.h"
#include "library/PlayListViewController.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ManualMainQueue.h"
#include "support/Measure.h"

namespace {

using bench::median;
using bench::seconds;

namespace fs = std::filesystem;
using plastinka::json::Value;

Value record(int aid) {
    return Value::dictionary(
        {{"aid", Value::int32(aid)},
         {"owner_id", Value::int32(1)},
         {"artist", Value::string("Северное Сияние")},
         {"title", Value::string("Запись номер " + std::to_string(aid))},
         {"duration", Value::int32(180 + aid % 120)},
         {"url", Value::string("https://127.0.0.1:8443/audio/" + std::to_string(aid) + ".mp3")},
         {"album", Value::int32(7)}});
}

std::string serialise(const Value& list) {
    auto bytes = plastinka::json::JSONSerializer::serializer().serializeObject(list);
    if (!bytes) std::abort();
    return *bytes;
}

void print(const char* what, double ms) { std::printf("  %-46s %8.2f ms\n", what, ms); }

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime = (fs::temp_directory_path() / "plastinka-bench-runtime-XXXXXX").string();
    ::setenv("XDG_RUNTIME_DIR", ::mkdtemp(runtime.data()), 0);
    QApplication app(argc, argv);
    // Each append logs its file's path: the lines are made, but not printed
    // between the figures.
    plastinka::log::setSink([](plastinka::log::Level, const std::string&) {});

    std::string pattern = (fs::temp_directory_path() / "plastinka-playlists-XXXXXX").string();
    const fs::path home = ::mkdtemp(pattern.data());
    const std::string id = "BENCH-PLAYLIST-1";
    const fs::path file = home / (id + ".json");

    std::vector<Value> records;
    for (int aid = 1; aid <= 10000; ++aid) records.push_back(record(aid));
    const std::string original = serialise(Value::list(records));
    if (!plastinka::files::writeAtomically(file, original)) return 1;

    plastinka::Shared shared;
    shared.documentsDirectory = home;
    shared.offline_pl_json_path = (home / "offline_pl.json").string();
    plastinka::ManualMainQueue queue;
    plastinka::LocalPlaylistStore store(shared);
    plastinka::Services services;
    services.mainQueue = &queue;
    services.playlists = &store;
    QWidget window;
    window.resize(320, 460);
    auto* screen = new plastinka::PlayListViewController(shared, services, &window);
    window.show();
    shared.plMode = plastinka::ListMode::LocalPlaylist;
    shared.plSomeId = id;

    // Opening.
    std::vector<double> open, peerOpen;
    for (int round = 0; round < 15; ++round) {
        open.push_back(seconds([&] {
            store.loadPlaylistContent(id);
            shared.audioGetJSON = shared.tempAlbumArray;
            screen->present();
            window.repaint();
        }));
        queue.advance(0.3);  // the slide ends
        screen->hide();
        peerOpen.push_back(seconds([&] {
            auto bytes = plastinka::files::readAll(file);
            rapidjson::Document document;
            document.Parse(bytes->data(), bytes->size());
            if (document.HasParseError() || document.Size() != 10000) std::abort();
        }));
    }
    if (shared.audioGetJSON->size() != 10000) return 1;

    // Appending, as the add-items screen does in mode 8.
    shared.plMode = plastinka::ListMode::FillingLocalPlaylist;
    store.loadPlaylistContent(id);
    std::vector<double> append, appendChanged, peerWriter, peerPlain;
    int next = 20000;
    const fs::path other = home / "peer.json";
    auto ours = [&] {
        append.push_back(seconds([&] {
            if (!store.appendPlaylistItem(record(next++))) std::abort();
        }));
        // Something else touched the file: the store reads it again first.
        ::utimes(file.c_str(), nullptr);
        appendChanged.push_back(seconds([&] {
            if (!store.appendPlaylistItem(record(next++))) std::abort();
        }));
    };
    auto peers = [&] {
        const Value list = shared.tempAlbumArray;
        peerWriter.push_back(seconds([&] {
            if (!plastinka::files::writeAtomically(other, serialise(list))) std::abort();
        }));
        const std::string bytes = serialise(list);
        peerPlain.push_back(seconds([&] {
            if (!plastinka::files::writeAtomically(other, bytes)) std::abort();
        }));
    };
    // Ours first in even rounds, the peers first in odd ones.
    for (int round = 0; round < 16; ++round) {
        if (round % 2 == 0) {
            ours();
            peers();
        } else {
            peers();
            ours();
        }
    }
    const std::size_t stored = shared.tempAlbumArray.size();
    const auto size = fs::file_size(file);
    delete screen;
    fs::remove_all(home);
    fs::remove_all(runtime);

    const double o = median(open) * 1000, po = median(peerOpen) * 1000;
    const double a = median(append) * 1000, ac = median(appendChanged) * 1000;
    const double pw = median(peerWriter) * 1000, pp = median(peerPlain) * 1000;
    std::printf("local playlist of 10 000 records (%.1f MB)\n", double(original.size()) / 1e6);
    std::printf("opening it (main thread: read, parse, show and paint the screen)\n");
    print("plastinka open", o);
    print("RapidJSON read + parse of the same file", po);
    std::printf("  ratio open / RapidJSON                         %8.2f  (goal: under 40 ms)\n",
                o / po);
    std::printf("appending one record (%zu records, %.1f MB at the end)\n", stored,
                double(size) / 1e6);
    print("plastinka append, file as the store left it", a);
    print("plastinka append, file changed since (re-read)", ac);
    print("JSON writer + atomic write of the same list", pw);
    print("atomic write of the finished bytes", pp);
    std::printf("  ratio append / JSON writer write               %8.2f  (goal: at most 1.5)\n",
                a / pw);
    std::printf("  ratio append after a change / JSON writer      %8.2f\n", ac / pw);
    std::printf("  ratio append / plain write                     %8.2f\n", a / pp);
    return 0;
}
