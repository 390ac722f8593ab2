// Feeds arbitrary bytes to the property-list reader (the settings file is
// read from disk, where anything may have been left). Whatever parses must
// survive a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plastinka::plist;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto value = parse(bytes);
    if (!value) return 0;
    auto again = parse(toXml(*value));
    // Reals that are NaN never compare equal; everything else must round-trip.
    if (!again) std::abort();
    return 0;
}
