#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/TypedText.h"
#include "json/Value.h"

// Stops the fuzzer with a readable report when a property does not hold.
inline void fuzzCheck(bool holds, const char* what, const std::string& detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}
