#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/media/AudioSettings.h"

namespace plastinka::play {

struct PlayOptions {
    AudioSettings audio;
    std::optional<double> seek;
    bool mpris = false;
    bool latency = false;
    std::vector<std::string> addresses;
};

// Reads the command line; nothing, with `error` set, when it is wrong.
std::optional<PlayOptions> parseOptions(const std::vector<std::string>& arguments,
                                        std::string* error);

const char* usage();

}  // namespace plastinka::play
