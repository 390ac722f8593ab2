#include "app/CommandLine.h"

#include <cmath>
#include <cstdlib>

namespace plastinka {
namespace {

std::optional<double> parseSeconds(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

}  // namespace

const char* CommandLine::usage() {
    return "usage: plastinka [--service URL] [--ca FILE] [--home DIR] [--sink auto|fake|wav:PATH]\n"
           "                 [--screenshot FILE [--after SECONDS]] [--quit-after SECONDS]\n"
           "       plastinka --help | --version\n";
}

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& arguments,
                                              std::string* error) {
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            line.help = true;
            continue;
        }
        if (option == "--version") {
            line.version = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            *error = option.rfind("--", 0) == 0 ? "missing value for " + option
                                                : "unexpected argument " + option;
            return std::nullopt;
        }
        const std::string& value = arguments[++i];
        if (option == "--service") {
            line.service = value;
        } else if (option == "--ca") {
            line.caFile = value;
        } else if (option == "--home") {
            line.home = value;
        } else if (option == "--sink") {
            if (value != "auto" && value != "fake" && value.rfind("wav:", 0) != 0) {
                *error = "unknown sink " + value + " (auto, fake or wav:PATH)";
                return std::nullopt;
            }
            line.sink = value;
        } else if (option == "--screenshot") {
            line.screenshot = value;
        } else if (option == "--after" || option == "--quit-after") {
            auto seconds = parseSeconds(value);
            if (!seconds) {
                *error = "not a number of seconds for " + option + ": " + value;
                return std::nullopt;
            }
            (option == "--after" ? line.screenshotAfter : line.quitAfter.emplace()) = *seconds;
        } else {
            *error = "unknown option " + option;
            return std::nullopt;
        }
    }
    return line;
}

}  // namespace plastinka
