#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ServiceConfig.h"

namespace plastinka::inline app {

// What the program was asked to do on its command line:
//   plastinka [--service URL] [--ca FILE] [--home DIR] [--sink SINK]
//             [--screenshot FILE [--after SECONDS]] [--quit-after SECONDS]
struct CommandLine {
    std::optional<std::string> service;  // base address of a service speaking the API
    std::optional<std::string> caFile;   // an extra CA for HTTPS
    std::optional<std::string> home;     // the documents folder
    std::string sink = "auto";           // auto, fake or wav:PATH
    std::optional<std::string> screenshot;
    double screenshotAfter = 1.0;
    std::optional<double> quitAfter;
    bool help = false;
    bool version = false;  // --version: print the program's name and version

    // Parses the arguments after the program name. Returns nothing and sets
    // `error` for an unknown option, a missing value or a bad number.
    static std::optional<CommandLine> parse(const std::vector<std::string>& arguments,
                                            std::string* error);
    static const char* usage();

    // The defaults, or the service and CA this command line names; nothing,
    // with `error` set, for an address that names no service.
    std::optional<ServiceConfig> serviceConfig(std::string* error) const;
};

}  // namespace plastinka::app
