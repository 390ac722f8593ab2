#pragma once

#include <string>

namespace plastinka::test {

// A certificate authority and a server certificate for 127.0.0.1 and
// localhost signed by it, made with OpenSSL in a fresh temporary folder, plus
// a second, unrelated CA that the server does not chain to.
struct TestCertificates {
    std::string folder;
    std::string caFile;          // PEM certificate of the CA
    std::string serverCertFile;  // PEM certificate of the server
    std::string serverKeyFile;   // PEM private key of the server
    std::string otherCaFile;     // PEM certificate of an unrelated CA

    // Made once per test process.
    static const TestCertificates& shared();
};

}  // namespace plastinka::test
