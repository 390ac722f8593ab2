/*
 * Wraps OpenSSL for random secrets, SHA-256 digests, password hashing and comparison. The hashing
 * functions return lower-case hex through toHex. Any OpenSSL failure becomes std::runtime_error
 * instead of a weak or empty value.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace plastinka::service {
namespace {

// Writes two characters per byte, high nibble first: 0xA5 becomes "a5".
std::string toHex(const unsigned char* data, size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0xF];
    }
    return out;
}

}  // namespace

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    // RAND_bytes returns 1 only on success. Any other result throws, so no partly filled buffer is
    // ever returned.
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return toHex(buffer.data(), buffer.size());
}

std::string sha256Hex(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return toHex(digest, sizeof digest);
}

std::string passwordHash(std::string_view password, std::string_view salt) {
    unsigned char key[32];
    // Uses 20000 iterations and a 32-byte key, giving 64 hex characters. The same password and
    // salt always give the same hash, so a check recomputes it and compares.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), 20000, EVP_sha256(), sizeof key,
                          key) != 1) {
        throw std::runtime_error("password hashing failed");
    }
    return toHex(key, sizeof key);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // Texts of different length return early, so only equal-length texts are compared in constant
    // time.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace plastinka::service
