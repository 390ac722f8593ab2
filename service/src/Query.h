#pragma once

#include <string_view>

#include "Api.h"

namespace plastinka::service {

// Splits "a=1&b=2" into keys and values, percent-decoding both ('+' is a
// space). A value runs to the next '&' and may itself hold '=' and '?', as
// the unescaped redirect_uri of the sign-in page does.
void parseQuery(std::string_view text, Params& into);

// The same query with every key and value escaped, in the same order.
std::string escapeQuery(std::string_view text);

// Percent-escapes everything outside the unreserved characters.
std::string percentEncode(std::string_view text);

}  // namespace plastinka::service
