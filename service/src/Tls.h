#pragma once

#include <string>

namespace plastinka::service {

struct TlsFiles {
    std::string caFile;    // the CA certificate that clients trust (PEM)
    std::string certFile;  // the server's certificate (PEM)
    std::string keyFile;   // the server's private key (PEM, mode 0600)
};

// Makes, once, a private CA and a server certificate signed by it for
// 127.0.0.1, ::1 and localhost, under DIR/tls. Later starts reuse them; a
// server certificate that expires within 30 days is replaced (same CA).
TlsFiles ensureTlsFiles(const std::string& dataDir);

}  // namespace plastinka::service
