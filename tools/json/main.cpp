// plastinka-json: reads a JSON file (or standard input) with one of the
// player's readers and prints what it found.
//
//   plastinka-json stream [FILE]   the streaming reader (service answers)
//   plastinka-json scan [FILE]     the scanning reader (the player's files)
//   plastinka-json write [FILE]    scanning reader, then the writer's bytes
//
// stream and scan print the value in typed form on one line; failures print
// one line ("error: TEXT" for stream, "error CODE DOMAIN: DESCRIPTION" for
// scan and write) and exit with 1.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "json/KtJsonParser.h"
#include "json/TypedText.h"
#include "platform/Files.h"

namespace {

using namespace plastinka;
using namespace plastinka::json;

int usage() {
    std::cerr << "usage: plastinka-json stream|scan|write [FILE]\n";
    return 2;
}

// The input's bytes, or nothing when the file cannot be read (said on
// standard error; the readers then see a missing input).
std::optional<std::string> readInput(int argc, char** argv) {
    if (argc < 3 || std::string(argv[2]) == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>());
    }
    std::string reason;
    auto bytes = files::readAll(argv[2], &reason);
    if (!bytes) std::cerr << "plastinka-json: " << reason << "\n";
    return bytes;
}

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int printError(const ErrorRecord& error) {
    printLine("error " + std::to_string(error.code) + " " + error.domain + ": " +
              error.description);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return usage();
    std::string command = argv[1];
    if (command != "stream" && command != "scan" && command != "write") return usage();

    std::optional<std::string> input = readInput(argc, argv);
    const std::string* bytes = input ? &*input : nullptr;

    if (command == "stream") {
        KtJsonParser parser;
        auto value = parser.objectWithData(bytes);
        if (!value) {
            printLine("error: " + parser.error());
            return 1;
        }
        printLine(toTypedText(*value));
        return 0;
    }

    JSONDeserializer deserializer;
    ErrorRecord error;
    auto value = deserializer.deserialize(bytes, &error);
    if (!value) return printError(error);
    if (command == "scan") {
        printLine(toTypedText(*value));
        return 0;
    }
    JSONSerializer serializer;
    auto written = serializer.serializeObject(*value, &error);
    if (!written) return printError(error);
    std::fwrite(written->data(), 1, written->size(), stdout);
    return 0;
}
