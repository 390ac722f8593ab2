/*
 * Keeps the Subsonic face's extra secrets in two tables. API keys are stored only as sha256Hex of
 * the key, so a lookup hashes the presented key and matches the hash. App passwords go through
 * seal(), which uses AES-256-GCM under the 32-byte key that key() makes on its first call and
 * rereads on every call, with the user id as associated data. unseal() reverses this and answers
 * none on any mismatch. Example: a 10-byte password seals to 12 + 10 + 16 = 38 bytes, which is 76
 * hex digits.
 */
#include "Credentials.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Crypto.h"

namespace plastinka::service::subsonic {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

// Writes two lowercase digits per byte, high nibble first: the byte 0x3c becomes "3c".
std::string hex(const unsigned char* data, size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 0xF];
    }
    return out;
}

// Inverse of hex() that accepts lowercase only: "3c" gives one byte, while "3C" or an odd length
// such as "3c4" gives none. Empty text gives an empty vector.
std::optional<std::vector<unsigned char>> unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int byte = 0;
        for (char c : text.substr(i, 2)) {
            byte <<= 4;
            if (c >= '0' && c <= '9')
                byte |= c - '0';
            else if (c >= 'a' && c <= 'f')
                byte |= c - 'a' + 10;
            else
                return std::nullopt;
        }
        out.push_back(static_cast<unsigned char>(byte));
    }
    return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// nonce | ciphertext | tag, as hex; the user id is bound in as associated
// data, so a sealed password cannot be moved to another account's row.
std::string seal(const std::string& key, int64_t userId, std::string_view plain) {
    // A fresh random nonce is drawn for each seal, so sealing one password twice gives different
    // text.
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, sizeof nonce) != 1) throw std::runtime_error("no random bytes");
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // GCM adds no padding, so the ciphertext is exactly plain.size() bytes and the final call
    // writes nothing; the tag is stored right after the ciphertext.
    std::vector<unsigned char> out(plain.size() + kTagBytes);
    const std::string aad = std::to_string(userId);
    int length = 0, tail = 0;
    // Each step must answer 1, and the first failure throws. The update with nullptr output feeds
    // the user id's decimal text in as associated data, which is authenticated but not encrypted.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + length, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                            out.data() + plain.size()) != 1) {
        throw std::runtime_error("sealing failed");
    }
    return hex(nonce, sizeof nonce) + hex(out.data(), out.size());
}

// Answers none for text that is not lowercase hex, or that is shorter than 28 bytes, the size of a
// sealed empty password.
std::optional<std::string> unseal(const std::string& key, int64_t userId, std::string_view sealed) {
    const auto bytes = unhex(sealed);
    if (!bytes || bytes->size() < kNonceBytes + kTagBytes) return std::nullopt;
    const unsigned char* nonce = bytes->data();
    const unsigned char* cipher = nonce + kNonceBytes;
    const size_t cipherBytes = bytes->size() - kNonceBytes - kTagBytes;
    // The last 16 bytes are the tag; everything between the nonce and the tag is ciphertext.
    std::vector<unsigned char> tag(cipher + cipherBytes, cipher + cipherBytes + kTagBytes);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string plain(cipherBytes, '\0');
    const std::string aad = std::to_string(userId);
    int length = 0, tail = 0;
    // The tag must be set before DecryptFinal, which is where it is checked. A wrong key, a
    // changed byte or another user id fails there and answers none instead of throwing.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          cipher, static_cast<int>(cipherBytes)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &tail) != 1) {
        return std::nullopt;
    }
    return plain;
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The key file sits in the data folder as subsonic-secrets.key.
Credentials::Credentials(Database& db, std::string dataDir)
    : db_(db), keyFile_(std::move(dataDir) + "/subsonic-secrets.key") {}

void Credentials::createSchema() {
    db_.write([](Connection& c) {
        c.exec(R"sql(
CREATE TABLE IF NOT EXISTS subsonic_api_keys (
    key_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS subsonic_app_passwords (
    user_id INTEGER PRIMARY KEY,
    sealed TEXT NOT NULL);
)sql");
    });
}

// Only the hash is stored, so the returned key cannot be read back later.
std::string Credentials::addApiKey(int64_t userId) {
    const std::string apiKey = randomHex(32);
    db_.write([&](Connection& c) {
        c.prepare("INSERT INTO subsonic_api_keys (key_hash, user_id, created) VALUES (?, ?, ?)")
            .bind(1, sha256Hex(apiKey))
            .bind(2, userId)
            .bind(3, nowSeconds())
            .run();
    });
    return apiKey;
}

std::optional<int64_t> Credentials::userForApiKey(std::string_view apiKey) {
    // An empty key answers none without hashing or touching the database.
    if (apiKey.empty()) return std::nullopt;
    const std::string hash = sha256Hex(apiKey);
    return db_.read([&](Connection& c) -> std::optional<int64_t> {
        auto s = c.prepare("SELECT user_id FROM subsonic_api_keys WHERE key_hash = ?");
        s.bind(1, hash);
        if (!s.step()) return std::nullopt;
        return s.integer(0);
    });
}

void Credentials::setAppPassword(int64_t userId, std::string_view password) {
    // The password is sealed before the write. INSERT OR REPLACE leaves one password per user, the
    // newest.
    const std::string sealed = seal(key(), userId, password);
    db_.write([&](Connection& c) {
        c.prepare("INSERT OR REPLACE INTO subsonic_app_passwords (user_id, sealed) VALUES (?, ?)")
            .bind(1, userId)
            .bind(2, sealed)
            .run();
    });
}

std::optional<std::string> Credentials::appPassword(int64_t userId) {
    const auto sealed = db_.read([&](Connection& c) -> std::optional<std::string> {
        auto s = c.prepare("SELECT sealed FROM subsonic_app_passwords WHERE user_id = ?");
        s.bind(1, userId);
        if (!s.step()) return std::nullopt;
        return s.text(0);
    });
    if (!sealed) return std::nullopt;
    // Answers none both when no row exists and when unsealing fails, for example after the key
    // file has been replaced.
    return unseal(key(), userId, *sealed);
}

std::string Credentials::key() {
    // Made with O_EXCL and mode 0600: never readable by others, even briefly.
    int fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // fd >= 0 only for the call that creates the file. When the file already exists, open fails
    // here and the code goes straight to reading it.
    if (fd >= 0) {
        unsigned char fresh[kKeyBytes];
        const bool ok = RAND_bytes(fresh, sizeof fresh) == 1 &&
                        ::write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh);
        ::fsync(fd);
        ::close(fd);
        // A failed write removes the partial file, so a later call creates it anew instead of
        // reading it as damaged.
        if (!ok) {
            ::unlink(keyFile_.c_str());
            throw std::runtime_error("cannot write " + keyFile_);
        }
    }
    fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot read " + keyFile_);
    }
    // Only the group and other permission bits are tested.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);  // tighten a copied file
    std::string out(kKeyBytes, '\0');
    const ssize_t got = ::read(fd, out.data(), out.size());
    ::close(fd);
    // Only the first 32 bytes are read. Fewer bytes make key() throw, and so do the seal and
    // unseal calls that need the key.
    if (got != static_cast<ssize_t>(kKeyBytes)) throw std::runtime_error(keyFile_ + " is damaged");
    return out;
}

}  // namespace plastinka::service::subsonic
