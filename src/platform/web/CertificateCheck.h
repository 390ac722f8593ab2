#pragma once

#include <string>
#include <vector>

namespace plastinka::inline platform::inline web {

// Whether a server's certificate chain (DER, leaf first) chains to an
// authority in `caFile` (PEM) and names `host` (a DNS name or an IP
// address), with every certificate in its validity period. `why` says what
// failed.
bool chainsToAuthority(const std::vector<std::string>& chainDer, const std::string& host,
                       const std::string& caFile, std::string* why);

}  // namespace plastinka::platform::web
