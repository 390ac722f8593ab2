/*
 * Turns a request's sign-in parameters into a Caller or throws an ApiError. authenticate picks
 * exactly one mechanism, resolves it to a user id through Store and Credentials, and then reads
 * that user's login back from the store. A refusal caused by a wrong secret goes through refuse,
 * which charges the client address in a rate limiter that is checked before anything else. Missing
 * or conflicting parameters are thrown directly and cost nothing. Password checks go through a
 * per-process cache keyed by login that holds salted digests, so the slow store hash runs once per
 * login and password every five minutes.
 */
#include "Auth.h"

#include <openssl/evp.h>

#include "Crypto.h"

namespace plastinka::service::subsonic {
namespace {

// A cached password check is trusted for five minutes.
constexpr auto kCheckedFor = std::chrono::minutes(5);
// When the cache reaches 1000 logins, all entries are dropped at once.
constexpr size_t kCheckedMaximum = 1000;

// An absent key and an empty value both give an empty string; has tells the two apart.
std::string value(const Params& params, const char* key) {
    const auto found = params.find(key);
    return found == params.end() ? std::string() : found->second;
}

bool has(const Params& params, const char* key) { return params.find(key) != params.end(); }

// Returns lowercase hex with two characters per digest byte, 32 in all for MD5, which is the form
// t is compared in.
std::string md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("md5 failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

// "enc:" followed by the password's bytes in hex; anything else is clear.
std::optional<std::string> decodePassword(const std::string& p) {
    // rfind from position 0 is a prefix test. "enc:616263" decodes to "abc". An odd digit count or
    // a non-hex character gives nullopt.
    if (p.rfind("enc:", 0) != 0) return p;
    const std::string_view hex = std::string_view(p).substr(4);
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int byte = 0;
        for (char c : hex.substr(i, 2)) {
            byte <<= 4;
            if (c >= '0' && c <= '9')
                byte |= c - '0';
            else if (c >= 'a' && c <= 'f')
                byte |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                byte |= c - 'A' + 10;
            else
                return std::nullopt;
        }
        out += static_cast<char>(byte);
    }
    return out;
}

// Lowers ASCII letters only, so a token sent in uppercase hex still matches md5Hex's output.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

Authenticator::Authenticator(Store& store, Credentials& credentials)
    : store_(store), credentials_(credentials), cacheSalt_(randomHex(16)) {}

Caller Authenticator::authenticate(const Params& params, const std::string& address) {
    using namespace errors;
    // An address over its failure budget is refused before any lookup or hashing.
    if (failures_.exhausted(address)) {
        throw ApiError{kWrongCredentials, "Too many failed attempts; try again in a few seconds"};
    }
    const auto refuse = [&](int code, const std::string& message) {
        failures_.allow(address);  // counts this failure
        return ApiError{code, message};
    };

    std::optional<int64_t> user;
    if (has(params, "apiKey")) {
        // apiKey excludes u, p and t. An empty or unknown key is counted as a failure.
        if (has(params, "u") || has(params, "p") || has(params, "t")) {
            throw ApiError{kConflictingMechanisms,
                           "Multiple conflicting authentication mechanisms provided"};
        }
        user = credentials_.userForApiKey(value(params, "apiKey"));
        if (!user) throw refuse(kInvalidApiKey, "Invalid API key");
    } else {
        const std::string login = value(params, "u");
        if (login.empty()) throw ApiError{kMissingParameter, "Required parameter 'u' is missing"};
        if (has(params, "p") && has(params, "t")) {
            throw ApiError{kConflictingMechanisms,
                           "Multiple conflicting authentication mechanisms provided"};
        }
        if (has(params, "p")) {
            const auto password = decodePassword(value(params, "p"));
            // A malformed enc: value leaves user empty and is refused as a wrong password.
            if (password) user = checkPassword(login, *password);
            if (!user) throw refuse(kWrongCredentials, "Wrong username or password");
        } else if (has(params, "t")) {
            if (!has(params, "s")) {
                throw ApiError{kMissingParameter, "Required parameter 's' is missing"};
            }
            const auto account = store_.userForLogin(login);
            if (!account) throw refuse(kWrongCredentials, "Wrong username or password");
            const auto appPassword = credentials_.appPassword(*account);
            if (!appPassword) {
                throw refuse(kTokenNotSupported,
                             "Token authentication not supported for this user: give it an app "
                             "password (--app-password) or sign in with p or apiKey");
            }
            // With app password sesame and salt c19b2d, the client must send the hex md5 of
            // "sesamec19b2d".
            const std::string expected = md5Hex(*appPassword + value(params, "s"));
            if (!constantTimeEquals(expected, lower(value(params, "t")))) {
                throw refuse(kWrongCredentials, "Wrong username or password");
            }
            user = account;
        } else {
            throw ApiError{kMissingParameter, "Required parameter 'p', 't' or 'apiKey' is missing"};
        }
    }
    // The returned login comes from the store, so an apiKey caller also gets its account name. An
    // id that has no login is refused.
    const auto login = store_.loginOf(*user);
    if (!login) throw refuse(kWrongCredentials, "Wrong username or password");
    return Caller{*user, *login};
}

std::optional<int64_t> Authenticator::checkPassword(const std::string& login,
                                                    const std::string& password) {
    // NUL separators keep login "ab" with password "c" apart from login "a" with password "bc".
    const std::string digest = sha256Hex(cacheSalt_ + '\0' + login + '\0' + password);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        const auto found = checked_.find(login);
        // Only an unexpired entry whose digest matches counts. A different password for the same
        // login falls through to the full check.
        if (found != checked_.end() && found->second.until > now &&
            constantTimeEquals(found->second.digest, digest)) {
            return found->second.userId;
        }
    }
    auto user = store_.checkPassword(login, password);
    if (!user) {
        // The app password is accepted as a password too, as clients that
        // sign in with p expect.
        const auto account = store_.userForLogin(login);
        const auto appPassword = account ? credentials_.appPassword(*account) : std::nullopt;
        // Hashing both sides first gives constantTimeEquals inputs of equal length, whatever the
        // password's length.
        if (appPassword && constantTimeEquals(sha256Hex(*appPassword), sha256Hex(password))) {
            user = account;
        }
    }
    if (user) {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        if (checked_.size() >= kCheckedMaximum) checked_.clear();
        // Each login holds one entry, replaced on every success with a new five-minute window.
        checked_[login] = Checked{digest, *user, now + kCheckedFor};
    }
    return user;
}

}  // namespace plastinka::service::subsonic
