/*
 * Turns the tool's command-line words into a PlayOptions record and supplies the usage text
 * printed for help and with errors. parseOptions walks the words once from left to right. Known
 * options read their value from the next word, and other words become addresses. The first error
 * stops the walk with a message, and a lone "--" ends option reading.
 */
#include "PlayOptions.h"

#include <cmath>
#include <cstdlib>

namespace plastinka::play {

const char* usage() {
    return "usage: plastinka-play [--sink auto|fake|wav:PATH] [--ca FILE] [--seek SECONDS] "
           "[--mpris] [--latency] ADDRESS...\n"
           "Plays the files or http/https addresses one after another and prints one line per\n"
           "event: loaded DURATION | failed DESCRIPTION, playing, tick POSITION, seeked POSITION,\n"
           "end (and, with --mpris, remote SUBTYPE for each command from the desktop; with\n"
           "--latency, first-buffer SECONDS: from the decision to play to the first buffer\n"
           "at the sound output).\n";
}

std::optional<PlayOptions> parseOptions(const std::vector<std::string>& arguments,
                                        std::string* error) {
    PlayOptions options;
    // Sets the message only when the caller passed somewhere to put it.
    auto fail = [&](const std::string& text) -> std::optional<PlayOptions> {
        if (error) *error = text;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Consumes the following word by advancing i, so the loop's own increment then skips past
        // it; at the last word it yields nothing and the option fails.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--sink") {
            auto text = value();
            auto sink = text ? AudioSink::parse(*text) : std::nullopt;
            if (!sink) return fail("--sink takes auto, fake or wav:PATH");
            options.audio.sink = *sink;
        } else if (argument == "--ca") {
            auto text = value();
            if (!text || text->empty()) return fail("--ca takes a file");
            options.audio.caFile = *text;
        } else if (argument == "--seek") {
            auto text = value();
            char* end = nullptr;
            double seconds = text ? std::strtod(text->c_str(), &end) : -1;
            // Accepts only a whole, finite, non-negative number: for "1.5x" strtod stops at 'x' so
            // end is not at the terminator, and "-2", "inf" and "" are rejected too.
            if (!text || text->empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
                return fail("--seek takes a number of seconds");
            }
            options.seek = seconds;
        } else if (argument == "--latency") {
            options.latency = true;
        } else if (argument == "--mpris") {
            options.mpris = true;
        } else if (argument == "--") {
            options.addresses.insert(options.addresses.end(), arguments.begin() + i + 1,
                                     arguments.end());
            break;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return fail("unknown option " + argument);
        } else {
            options.addresses.push_back(argument);
        }
    }
    // Even with valid options an empty list is an error, so a trailing bare "--" with nothing
    // after it fails here.
    if (options.addresses.empty()) return fail("no address to play");
    return options;
}

}  // namespace plastinka::play
