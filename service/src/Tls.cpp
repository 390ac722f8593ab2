/*
 * Keeps a private certificate authority and a server certificate for TLS under the tls directory
 * of the data directory. ensureTlsFiles makes a self-signed CA and its key when either file is
 * missing. It then issues a CA-signed server certificate whenever the server files are missing,
 * expire within 30 days, or were made for names that do not cover the requested ones; server.names
 * records the names each certificate covers. certificateNamesFor builds a name list for a listen
 * host: the host itself, or for a wildcard host the machine's interface addresses and host name.
 * Failures throw std::runtime_error through fail.
 */
#include "Tls.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

namespace plastinka::service {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("TLS set-up failed: " + what);
}

Key newKey() {
    // Each key, for the CA and for the server, is a new P-256 elliptic-curve key.
    Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) fail("key generation");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Both issuer and subject are set so key-identifier extensions can read the issuer's key; with
    // no config database attached, values cannot refer to config sections.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) fail("extension " + std::string(value));
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

bool isAddress(const std::string& name) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// Only letters, digits, dots, dashes and colons: nothing that could end one
// entry of the name list and start another.
bool isSafeName(const std::string& name) {
    return !name.empty() && name.size() < 254 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':';
    });
}

std::string subjectAltNames(const std::vector<std::string>& extraNames) {
    std::string names = "IP:127.0.0.1,IP:::1,DNS:localhost";
    for (const std::string& name : extraNames) {
        if (!isSafeName(name) || name == "127.0.0.1" || name == "::1" || name == "localhost") {
            continue;
        }
        names += (isAddress(name) ? ",IP:" : ",DNS:") + name;
    }
    return names;
}

std::set<std::string> nameSet(const std::string& list) {
    std::set<std::string> names;
    size_t start = 0;
    while (start < list.size()) {
        // The npos from find is clamped to the string's length, so the last entry is taken too; an
        // empty list yields an empty set.
        const size_t comma = std::min(list.find(',', start), list.size());
        names.insert(list.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

Cert newCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long days,
             const std::string& altNames) {
    Cert cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 16-byte serial a positive integer.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Validity begins an hour in the past, so clients whose clocks lag by up to an hour still
    // accept a fresh certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400L);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Plastinka local service"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer the certificate is self-signed: its issuer name is its own subject, and the
    // caller passes its own key as issuerKey.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage,
                     "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, altNames.c_str());
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
        // keyid:always copies the CA's subject key identifier, which the CA received when it was
        // made.
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    } else {
        // pathlen:0 lets the CA sign server certificates but no further CAs.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    }
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) fail("signing");
    return cert;
}

void writeFile(const std::string& path, mode_t mode, const std::function<int(FILE*)>& write) {
    // Contents go to a .tmp file that is renamed over the target, so a reader sees either the old
    // file or the whole new one. The mode is set before anything is written, so key files are 0600
    // before they hold key bytes.
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) fail("cannot write " + temporary);
    chmod(temporary.c_str(), mode);
    const int ok = write(f);
    // write must answer 1 on success, the PEM writers' convention; a failed close also fails.
    if (std::fclose(f) != 0 || ok != 1) fail("cannot write " + temporary);
    std::filesystem::rename(temporary, path);
}

Key readKey(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot read " + path);
    Key key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr), EVP_PKEY_free);
    std::fclose(f);
    if (!key) fail("cannot parse " + path);
    return key;
}

Cert readCert(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot read " + path);
    Cert cert(PEM_read_X509(f, nullptr, nullptr, nullptr), X509_free);
    std::fclose(f);
    if (!cert) fail("cannot parse " + path);
    return cert;
}

bool expiresSoon(X509* cert) {
    time_t limit = time(nullptr) + 30L * 86400L;
    // X509_cmp_time answers 0 on error as well as on equality, so an unreadable expiry also counts
    // as soon and leads to a new certificate.
    return X509_cmp_time(X509_get0_notAfter(cert), &limit) <= 0;
}

}  // namespace

std::vector<std::string> certificateNamesFor(const std::string& host) {
    std::vector<std::string> names;
    // An empty host or an all-interfaces address counts as wildcard; any other host is returned
    // alone when it passes isSafeName, else the list is empty.
    const bool wildcard = host == "0.0.0.0" || host == "::" || host.empty();
    if (!wildcard) {
        if (isSafeName(host)) names.push_back(host);
        return names;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr) continue;
            char text[INET6_ADDRSTRLEN] = {};
            if (a->ifa_addr->sa_family == AF_INET) {
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                          sizeof text);
            } else if (a->ifa_addr->sa_family == AF_INET6) {
                const auto* v6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr);
                if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) continue;  // needs a scope to use
                inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            } else {
                continue;
            }
            names.emplace_back(text);
        }
        freeifaddrs(list);
    }
    char hostName[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even when
    // truncated; it is also added with .local appended.
    if (gethostname(hostName, sizeof hostName - 1) == 0 && isSafeName(hostName)) {
        names.emplace_back(hostName);
        names.push_back(std::string(hostName) + ".local");
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

TlsFiles ensureTlsFiles(const std::string& dataDir, const std::vector<std::string>& extraNames) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(dataDir) / "tls";
    fs::create_directories(dir);
    TlsFiles files{(dir / "ca.pem").string(), (dir / "server.pem").string(),
                   (dir / "server-key.pem").string()};
    const std::string caKeyFile = (dir / "ca-key.pem").string();

    // A new CA leaves any server certificate signed by the old one useless, so that certificate is
    // removed to force a new one below.
    if (!fs::exists(files.caFile) || !fs::exists(caKeyFile)) {
        Key caKey = newKey();
        Cert ca = newCert("Plastinka local CA", caKey.get(), nullptr, caKey.get(), 3650, "");
        writeFile(caKeyFile, 0600, [&](FILE* f) {
            return PEM_write_PrivateKey(f, caKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        writeFile(files.caFile, 0644, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
        fs::remove(files.certFile);
    }
    // The names the certificate was made for are kept beside it, so a new
    // address of the machine (or a new --host) gets a new certificate.
    const std::string altNames = subjectAltNames(extraNames);
    const std::string namesFile = (dir / "server.names").string();
    std::string madeFor;
    // A missing names file leaves madeFor empty, whose set covers nothing, so any request with
    // names reissues the certificate.
    std::getline(std::ifstream(namesFile), madeFor);
    bool needServer = !fs::exists(files.certFile) || !fs::exists(files.keyFile);
    if (!needServer) needServer = expiresSoon(readCert(files.certFile).get());
    // The name check runs only when names were requested; want always holds the three loopback
    // entries, and had must contain every entry of want.
    if (!needServer && !extraNames.empty()) {
        const std::set<std::string> had = nameSet(madeFor), want = nameSet(altNames);
        needServer = !std::includes(had.begin(), had.end(), want.begin(), want.end());
    }
    if (needServer) {
        Key caKey = readKey(caKeyFile);
        Cert ca = readCert(files.caFile);
        Key key = newKey();
        // Server certificates last 397 days against the CA's 3650, and each reissue also gets a
        // new key.
        Cert cert = newCert("localhost", key.get(), ca.get(), caKey.get(), 397, altNames);
        writeFile(files.keyFile, 0600, [&](FILE* f) {
            return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        writeFile(files.certFile, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
        // The names file is written last, after the key and certificate it describes.
        writeFile(namesFile, 0644,
                  [&](FILE* f) { return std::fputs((altNames + "\n").c_str(), f) >= 0 ? 1 : 0; });
    }
    return files;
}

}  // namespace plastinka::service
