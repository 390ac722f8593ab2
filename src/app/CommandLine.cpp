/*
 * Turns the program's arguments into a CommandLine, with one table of options driving both
 * recognition and the --help text. parse walks the arguments left to right, takes the next
 * argument as the value of every option but --help and --version, and stops at the first error.
 * serviceConfig then builds the service settings from the parsed address and CA file.
 */
#include "app/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace plastinka::inline app {
namespace {

std::optional<double> parseSeconds(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The empty check is needed because strtod on "" returns 0 with end at the terminator; so
    // "1.5" gives 1.5, while "", "2s", "inf" and "-1" give nothing.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

// Every option the program knows, in the order --help lists them.
struct OptionInfo {
    std::string_view name;
    std::string_view value;  // empty: the option takes no value
    std::string_view help;
};

constexpr OptionInfo kOptions[] = {
    {"--service", "URL",
     "use the service at URL (API at URL/method/, sign-in page at URL/authorize)"},
    {"--ca", "FILE", "trust the certificate authority in FILE for HTTPS (a local service's CA)"},
    {"--home", "DIR", "keep settings and downloaded recordings in DIR (as PLASTINKA_HOME)"},
    {"--sink", "SINK", "play through SINK: auto (the desktop's sound), fake, or wav:PATH"},
    {"--screenshot", "FILE", "save the window as a PNG picture in FILE, then go on"},
    {"--after", "SECONDS", "take the screenshot that many seconds after start (default 1)"},
    {"--quit-after", "SECONDS", "leave cleanly that many seconds after start"},
    {"--help", "", "print this help and exit"},
    {"--version", "", "print the program's name and version and exit"},
};

const OptionInfo* findOption(std::string_view name) {
    // -h is the one short alias, looked up as --help.
    if (name == "-h") name = "--help";
    for (const OptionInfo& option : kOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

std::string makeUsage() {
    std::string text =
        "usage: plastinka [--service URL] [--ca FILE] [--home DIR] [--sink auto|fake|wav:PATH]\n"
        "                 [--screenshot FILE [--after SECONDS]] [--quit-after SECONDS]\n"
        "       plastinka --help | --version\n"
        "\noptions:\n";
    for (const OptionInfo& option : kOptions) {
        std::string left = "  " + std::string(option.name);
        if (!option.value.empty()) left += " " + std::string(option.value);
        // Pads to a column of 24, or two spaces past a longer left part: "  --home DIR" (12
        // characters) grows to 24, so every help text starts in the same column.
        left.resize(std::max<size_t>(left.size() + 2, 24), ' ');
        text += left + std::string(option.help) + "\n";
    }
    text +=
        "\nenvironment: PLASTINKA_HOME (the documents folder), PLASTINKA_NETWORK_FILE (a file "
        "saying\n\"online\" or \"offline\" in place of the network), QT_SCALE_FACTOR (a larger "
        "window)\n";
    return text;
}

}  // namespace

const char* CommandLine::usage() {
    // Built on the first call; the static string keeps the returned pointer valid for the rest of
    // the program.
    static const std::string text = makeUsage();
    return text.c_str();
}

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& arguments,
                                              std::string* error) {
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const OptionInfo* known = findOption(option);
        if (!known) {
            *error = option.rfind("-", 0) == 0 ? "unknown option " + option
                                               : "unexpected argument " + option;
            return std::nullopt;
        }
        if (known->name == "--help") {
            line.help = true;
            continue;
        }
        if (known->name == "--version") {
            line.version = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            *error = "missing value for " + option;
            return std::nullopt;
        }
        // Advancing i keeps the value from being read as an option; a value that starts with a
        // dash is still taken as is.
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
        }
    }
    return line;
}

std::optional<ServiceConfig> CommandLine::serviceConfig(std::string* error) const {
    std::optional<ServiceConfig> config = ServiceConfig::defaults();
    // A --service address replaces the defaults outright; if it names no service, config is empty
    // and the CA file is not applied.
    if (service) config = ServiceConfig::forService(*service, error);
    if (config && caFile) config->caFile = *caFile;
    return config;
}

}  // namespace plastinka::app
