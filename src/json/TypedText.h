#pragma once

#include <string>

#include "json/Value.h"

namespace plastinka::json {

// A value on one line with the kind of every number shown, the form in which
// the command-line tools print values:
//   null, true, false
//   numbers as KIND(TEXT): int32(5), uint64(5), int64(-5), double(1.5),
//     decimal(1.23456)
//   strings double-quoted, with \" \\ and control characters below 0x20 as
//     \u00xx (lower-case hex); everything else raw UTF-8
//   lists [a,b]; dictionaries {"k":v,...} with keys sorted by their bytes
// No spaces anywhere.
std::string toTypedText(const Value& value);

// Appends the typed text of `value` to `out`.
void appendTypedText(std::string& out, const Value& value);

}  // namespace plastinka::json
