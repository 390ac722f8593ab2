// The streaming reader on any bytes. What it reads must be writable, and the
// scanning reader must read the writer's bytes back to an equal value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
#include "json/KtJsonParser.h"
#include "platform/Log.h"

using namespace plastinka;
using namespace plastinka::json;

// Logs only errors, so the fuzzer's output is not flooded.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log::setMinimumLevel(log::Level::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KtJsonParser parser;
    auto value = parser.objectWithData(bytes);
    // The parser's error text must be empty exactly when it returns a value; a disagreement in
    // either direction stops the run.
    fuzzCheck(value.has_value() == parser.error().empty(), "a value exactly when no error",
              parser.error());
    if (!value) return 0;
    // A scalar at the top level from this reader breaks the property.
    fuzzCheck(value->isList() || value->isDictionary(), "only containers at the top level");

    JSONSerializer writer;
    ErrorRecord error;
    // An error record is passed so that a failed write reports its reason.
    auto written = writer.serializeObject(*value, &error);
    fuzzCheck(written.has_value(), "what the streaming reader reads can be written",
              error.description);
    // The other reader is used here, so the check compares the two readers through the writer's
    // bytes.
    auto back = deserialize(*written, &error);
    fuzzCheck(back.has_value(), "the scanning reader reads the writer's bytes", error.description);
    // On a mismatch both values are printed as typed text.
    fuzzCheck(*back == *value, "written and read back unchanged",
              toTypedText(*value) + "\n" + toTypedText(*back));
    return 0;
}
