#pragma once

#include "support/TestCertificates.h"

namespace plastinka::test {

// The certificates of this test process, made once in a fresh temporary
// folder: a CA with a server certificate for 127.0.0.1, and a second,
// unrelated CA that the server's certificate does not chain to.
struct SharedCertificates {
    testing::TestCertificates trusted;
    testing::TestCertificates unrelated;
};

const SharedCertificates& sharedCertificates();

}  // namespace plastinka::test
