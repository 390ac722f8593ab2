// plastinka-play: plays files and streams through the player's own audio
// layer and prints what happens, one line per event. Useful on its own to
// check a machine's sound output.
#include <QCoreApplication>
#include <cstdio>

#include "PlayOptions.h"
#include "PlaySession.h"
#include "platform/QtMainQueue.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(plastinka::play::usage(), stdout);
            return 0;
        }
    }
    std::string error;
    auto options = plastinka::play::parseOptions(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "plastinka-play: %s\n%s", error.c_str(), plastinka::play::usage());
        return 2;
    }
    QCoreApplication app(argc, argv);
    plastinka::QtMainQueue main;
    int status = 0;
    plastinka::play::PlaySession session(main, *options, [&](int code) {
        status = code;
        main.post([] { QCoreApplication::exit(); });
    });
    main.post([&] { session.start(); });
    app.exec();
    return status;
}
