// The stand-in's secrets: random tokens and codes, salted password hashes
// (PBKDF2-HMAC-SHA256) and digests. Tokens and one-time codes are kept on
// disk only as digests, passwords only as salted hashes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace standin {

// Iterations for new password hashes; each hash records its own count, so
// a lower figure for tests still verifies hashes made with the default.
inline constexpr int kDefaultPasswordIterations = 600000;

// `bytes` random bytes from the system's cryptographic source as lower-case
// hexadecimal (two characters a byte).
base::Result<std::string> RandomHex(size_t bytes);
// A one-time code of `digits` decimal digits, uniformly drawn.
base::Result<std::string> RandomDigits(int digits);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
base::Result<std::string> HashPassword(std::string_view password, int iterations);
// Compares in constant time; a malformed stored hash never matches.
bool VerifyPassword(std::string_view password, std::string_view stored);

std::string Sha256Hex(std::string_view data);
std::string Md5Hex(std::string_view data);

// Equal texts, compared without an early exit.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace standin
