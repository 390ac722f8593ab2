// What the scanning reader reads, the writer writes and the scanning reader
// reads back unchanged; writing that again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"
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
    auto value = deserialize(bytes);
    // Inputs the reader rejects have nothing to test.
    if (!value) return 0;

    JSONSerializer writer;
    ErrorRecord error;
    // An error record is passed so that a failed write reports its reason.
    auto written = writer.serializeObject(*value, &error);
    fuzzCheck(written.has_value(), "what the scanning reader reads can be written",
              error.description);
    auto back = deserialize(*written, &error);
    fuzzCheck(back.has_value(), "the writer's bytes read back",
              error.description + "\n" + *written);
    // On a mismatch both values are printed as typed text, which shows their types as well.
    fuzzCheck(*back == *value, "written and read back unchanged",
              toTypedText(*value) + "\n" + toTypedText(*back));
    auto again = writer.serializeObject(*back);
    // A second write of the read-back value must give the first bytes, byte for byte.
    fuzzCheck(again && *again == *written, "writing is stable", *written);
    return 0;
}
