// A helper process for the kill test: appends records to one local playlist
// without pause, so that most of its life is spent rewriting the file, until
// it is killed. Usage: playlist_rewriter DOCUMENTS_FOLDER PLAYLIST_ID
// The appended records have the aids 1000000, 1000001, … in order.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Shared.h"
#include "json/Value.h"
#include "library/LocalPlaylistStore.h"

int main(int argc, char** argv) {
    using plastinka::json::Value;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DOCUMENTS_FOLDER PLAYLIST_ID\n", argv[0]);
        return 2;
    }
    // The shared values hold pictures, which need a GUI application.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    plastinka::Shared shared;
    shared.documentsDirectory = argv[1];
    shared.offline_pl_json_path = (shared.documentsDirectory / "offline_pl.json").string();
    shared.plSomeId = std::string(argv[2]);
    plastinka::LocalPlaylistStore store(shared);
    store.loadPlaylistContent(argv[2]);
    for (int aid = 1000000;; ++aid) {
        const Value record =
            Value::dictionary({{"aid", Value::int32(aid)},
                               {"owner_id", Value::int32(1)},
                               {"artist", Value::string("Appended")},
                               {"title", Value::string("Запись " + std::to_string(aid))}});
        if (!store.appendPlaylistItem(record)) return 1;
    }
}
