#pragma once

#include <string>

namespace plastinka::testing {

// A certificate authority made for one test run and a server certificate it
// signed for 127.0.0.1 and localhost, written as PEM files into `folder`.
struct TestCertificates {
    std::string caFile;    // the authority's certificate
    std::string certFile;  // the server's certificate
    std::string keyFile;   // the server's private key

    // Throws std::runtime_error when OpenSSL fails.
    static TestCertificates make(const std::string& folder, const std::string& prefix = "test");
};

}  // namespace plastinka::testing
