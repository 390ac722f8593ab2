// The generated CA and server certificate: the chain verifies, the names
// cover the loopback addresses, the key is private, and a second start
// reuses the same files.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tls.h"

using namespace plastinka::service;

namespace {

// Answers null when the file cannot be opened or holds no PEM certificate. The caller owns the
// result and frees it with X509_free.
X509* readCert(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return cert;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(ServiceTls, CertificateChainsToTheCaAndNamesLoopback) {
    // The process id in the folder name keeps concurrent runs apart. The folder is emptied first,
    // so the files are made fresh here.
    const auto dir =
        std::filesystem::temp_directory_path() / ("plastinka-tls-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const TlsFiles files = ensureTlsFiles(dir.string());

    X509* ca = readCert(files.caFile);
    X509* server = readCert(files.certFile);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(server, nullptr);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, server, nullptr);
    // The check uses the SSL-server purpose, so the certificate must be fit for serving TLS, not
    // just signed by the CA.
    X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
    EXPECT_EQ(X509_verify_cert(ctx), 1)
        << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);

    EXPECT_EQ(X509_check_ip_asc(server, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(server, "::1", 0), 1);
    EXPECT_EQ(X509_check_host(server, "localhost", 0, 0, nullptr), 1);
    // A name never asked for must not match, so the certificate is not a wildcard.
    EXPECT_NE(X509_check_host(server, "example.com", 0, 0, nullptr), 1);
    X509_free(server);
    X509_free(ca);

    struct stat info {};
    ASSERT_EQ(stat(files.keyFile.c_str(), &info), 0);
    // Only the permission bits are compared: the key file must be readable and writable by its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string caBefore = contents(files.caFile), certBefore = contents(files.certFile);
    // The second call on the same folder must keep both files byte for byte instead of making new
    // ones.
    const TlsFiles again = ensureTlsFiles(dir.string());
    EXPECT_EQ(contents(again.caFile), caBefore);
    EXPECT_EQ(contents(again.certFile), certBefore);
    std::filesystem::remove_all(dir);
}

TEST(ServiceTls, ServingTheHomeNetworkNamesItsAddressesAndNothingInjected) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("plastinka-tls-lan-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const TlsFiles files =
        ensureTlsFiles(dir.string(), {"192.168.1.20", "music-box", "bad,DNS:evil.example"});
    X509* server = readCert(files.certFile);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(X509_check_ip_asc(server, "192.168.1.20", 0), 1);
    EXPECT_EQ(X509_check_host(server, "music-box", 0, 0, nullptr), 1);
    // Loopback stays in the certificate even when only other addresses were asked for.
    EXPECT_EQ(X509_check_ip_asc(server, "127.0.0.1", 0), 1);
    EXPECT_NE(X509_check_host(server, "evil.example", 0, 0, nullptr), 1);
    X509_free(server);

    // The same names again keep the certificate; a new address replaces it.
    const std::string before = contents(files.certFile);
    // The same names in another order count as unchanged and keep the file. A different address
    // makes a new certificate.
    ensureTlsFiles(dir.string(), {"music-box", "192.168.1.20"});
    EXPECT_EQ(contents(files.certFile), before);
    ensureTlsFiles(dir.string(), {"192.168.1.21"});
    server = readCert(files.certFile);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(X509_check_ip_asc(server, "192.168.1.21", 0), 1);
    X509_free(server);
    std::filesystem::remove_all(dir);

    // Listening on every address names each address of this machine.
    const auto names = certificateNamesFor("0.0.0.0");
    EXPECT_NE(std::find(names.begin(), names.end(), "127.0.0.1"), names.end());
    EXPECT_EQ(certificateNamesFor("10.1.2.3"), std::vector<std::string>{"10.1.2.3"});
}

}  // namespace
