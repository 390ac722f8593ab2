/*
 * Checks a server's DER certificate chain against a PEM authority file with OpenSSL. The first
 * certificate is the leaf, and the rest are offered only as untrusted intermediates. The check
 * also requires the server purpose and a match of the host name or IP address. Each failure
 * returns false and, when `why` is given, a short reason.
 */
#include "platform/web/CertificateCheck.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace plastinka::inline platform::inline web {
namespace {

// Returns null when the bytes are not one DER certificate; a non-null result belongs to the
// caller.
X509* parse(const std::string& der) {
    const auto* data = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509(nullptr, &data, static_cast<long>(der.size()));
}

// True for a dotted IPv4 or an IPv6 literal; the 16-byte buffer fits either binary form.
bool isIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

bool chainsToAuthority(const std::vector<std::string>& chainDer, const std::string& host,
                       const std::string& caFile, std::string* why) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    // These inputs are checked before any OpenSSL object is made, so these failures leave nothing
    // to free.
    if (caFile.empty()) return fail("no CA file is configured");
    if (chainDer.empty()) return fail("the server sent no certificate");
    if (host.empty()) return fail("no host name to check");

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    if (!store || X509_STORE_load_file(store.get(), caFile.c_str()) != 1) {
        ERR_clear_error();
        return fail("cannot read the CA file " + caFile);
    }
    std::unique_ptr<X509, decltype(&X509_free)> leaf(parse(chainDer[0]), X509_free);
    if (!leaf) return fail("the server's certificate does not parse");
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    for (std::size_t i = 1; i < chainDer.size(); ++i) {
        // An intermediate that does not parse is skipped, not fatal; verification then fails only
        // if no chain can be built without it.
        if (X509* cert = parse(chainDer[i])) sk_X509_push(untrusted.get(), cert);
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    if (!context ||
        X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1) {
        // Clearing the thread's OpenSSL error queue keeps this failure from surfacing in later,
        // unrelated OpenSSL calls.
        ERR_clear_error();
        return fail("cannot set up the certificate check");
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    int named = isIpAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                  : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    if (named != 1) return fail("cannot check the name " + host);
    if (X509_verify_cert(context.get()) != 1) {
        int code = X509_STORE_CTX_get_error(context.get());
        ERR_clear_error();
        // The reason is OpenSSL's text for its verify code, for example an expired certificate or
        // an unknown issuer.
        return fail(X509_verify_cert_error_string(code));
    }
    return true;
}

}  // namespace plastinka::platform::web
