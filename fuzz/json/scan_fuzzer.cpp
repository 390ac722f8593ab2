// The scanning reader on any bytes: a value, or an error record of one of its
// two domains whose location lies inside the scanned text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "json/JSONDeserializer.h"
#include "platform/Log.h"

using namespace plastinka;
using namespace plastinka::json;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log::setMinimumLevel(log::Level::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JSONDeserializer reader;
    ErrorRecord error;
    auto value = reader.deserialize(bytes, &error);
    if (value) {
        toTypedText(*value);
        return 0;
    }
    if (error.domain.empty()) return 0;  // a top-level literal that did not match
    if (error.domain == JSONDeserializer::kErrorDomain) {
        fuzzCheck(error.code == -11 && size == 0, "-11 only for no bytes");
        return 0;
    }
    fuzzCheck(error.domain == JSONScanner::kErrorDomain, "scanner domain", error.domain);
    fuzzCheck(!error.description.empty(), "a description");
    fuzzCheck(error.code != JSONScanner::NestingTooDeep, "depth reported by its container");
    fuzzCheck(error.userInfo.size() == 4, "location keys");
    return 0;
}
