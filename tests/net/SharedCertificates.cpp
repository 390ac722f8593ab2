/*
 * Builds the process's two certificate sets once, on the first call, in a fresh folder under /tmp.
 * A function-local static guards the one-time build, and a second static's destructor removes the
 * folder when the process ends. If the folder cannot be made, the first call throws.
 */
#include "SharedCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace plastinka::test {

const SharedCertificates& sharedCertificates() {
    static const SharedCertificates certificates = [] {
        char pattern[] = "/tmp/plastinka-net-tls-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for certificates");
        // Removed when the test process ends.
        static struct Cleanup {
            std::string folder;
            ~Cleanup() {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        } cleanup{pattern};
        return SharedCertificates{testing::TestCertificates::make(pattern, "trusted"),
                                  testing::TestCertificates::make(pattern, "unrelated")};
    }();
    return certificates;
}

}  // namespace plastinka::test
