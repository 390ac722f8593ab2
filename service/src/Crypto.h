#pragma once

#include <string>
#include <string_view>

namespace plastinka::service {

// Random bytes from OpenSSL's generator, as lower-case hex.
std::string randomHex(size_t bytes);

// SHA-256 of the text, as lower-case hex. Tokens and session ids are stored
// only in this form, so the database never holds a usable secret.
std::string sha256Hex(std::string_view text);

// PBKDF2-HMAC-SHA256 of a password with the given salt, as hex.
std::string passwordHash(std::string_view password, std::string_view salt);

// Compares two texts in time independent of where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace plastinka::service
