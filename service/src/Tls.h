#pragma once

#include <string>
#include <vector>

namespace plastinka::service {

struct TlsFiles {
    std::string caFile;    // the CA certificate that clients trust (PEM)
    std::string certFile;  // the server's certificate (PEM)
    std::string keyFile;   // the server's private key (PEM, mode 0600)
};

// Makes, once, a private CA and a server certificate signed by it for
// 127.0.0.1, ::1 and localhost and the extra names (addresses or host
// names), under DIR/tls. Later starts reuse them; a server certificate that
// expires within 30 days or lacks a name asked for now is replaced (same CA).
TlsFiles ensureTlsFiles(const std::string& dataDir,
                        const std::vector<std::string>& extraNames = {});

// The names a certificate needs for a server listening on `host`: for a
// wildcard address every address of this machine and its host name, for any
// other non-loopback address that address. Names that could not be written
// into a certificate safely are left out.
std::vector<std::string> certificateNamesFor(const std::string& host);

}  // namespace plastinka::service
