#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace plastinka::test {

namespace {

EVP_PKEY* makeKey() {
    // An elliptic-curve key on the P-256 curve; the caller owns it and must free it.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("cannot make a key");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Naming issuer and subject lets the hash and keyid values be computed; for a self-signed
    // certificate both are the certificate itself.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("cannot make an extension");
    // X509_add_ext stores its own copy, so the extension is freed right after.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                      bool isCa, long serial) {
    X509* cert = X509_new();
    // Version field 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago to a week ahead, so a small clock difference does not make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A null issuer makes the certificate self-signed: its own name is the issuer name and its own
    // key signs it below.
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    if (isCa) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        // keyid copies the subject key identifier that the issuing CA got from its hash extension.
        addExtension(cert, signer, NID_authority_key_identifier, "keyid");
    }
    if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()))
        throw std::runtime_error("cannot sign");
    return cert;
}

void writeCertificate(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) throw std::runtime_error("cannot write " + path);
    PEM_write_X509(file, cert);
    std::fclose(file);
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) throw std::runtime_error("cannot write " + path);
    // Written without encryption, so it can be loaded without a passphrase.
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

TestCertificates make() {
    TestCertificates result;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "plastinka-net-certs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    result.folder = pattern;
    result.caFile = result.folder + "/ca.pem";
    result.serverCertFile = result.folder + "/server.pem";
    result.serverKeyFile = result.folder + "/server.key";
    result.otherCaFile = result.folder + "/other-ca.pem";

    EVP_PKEY* caKey = makeKey();
    // Serials 1, 2 and 3 keep the three certificates distinct.
    X509* ca = makeCertificate(caKey, "Plastinka Test CA", nullptr, nullptr, true, 1);
    EVP_PKEY* serverKey = makeKey();
    X509* server = makeCertificate(serverKey, "127.0.0.1", ca, caKey, false, 2);
    EVP_PKEY* otherKey = makeKey();
    X509* other = makeCertificate(otherKey, "Unrelated Test CA", nullptr, nullptr, true, 3);

    writeCertificate(result.caFile, ca);
    writeCertificate(result.serverCertFile, server);
    writeKey(result.serverKeyFile, serverKey);
    writeCertificate(result.otherCaFile, other);

    // Everything needed is on disk by now, so the in-memory objects are freed.
    for (X509* cert : {ca, server, other}) X509_free(cert);
    for (EVP_PKEY* key : {caKey, serverKey, otherKey}) EVP_PKEY_free(key);
    return result;
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
    static const TestCertificates certificates = [] {
        auto made = make();
        // Removed when the test process ends.
        static struct Cleanup {
            std::string folder;
            ~Cleanup() {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        } cleanup{made.folder};
        return made;
    }();
    return certificates;
}

}  // namespace plastinka::test
