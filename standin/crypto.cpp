#include "standin/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fmt/format.h>

#include <vector>

#include "base/format.h"

namespace standin {

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string Hex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xf]);
  }
  return out;
}

bool Unhex(std::string_view text, std::vector<unsigned char>* out) {
  if (text.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]);
    int lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<unsigned char>(hi << 4 | lo));
  }
  return true;
}

bool Pbkdf2(std::string_view password, const unsigned char* salt, size_t salt_size, int iterations,
            unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(salt_size),
                           iterations, EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

std::string Digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), out, &size, md, nullptr);
  return Hex(out, size);
}

}  // namespace

base::Result<std::string> RandomHex(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
    return base::Fail("the system's random source failed");
  }
  return Hex(buffer.data(), buffer.size());
}

base::Result<std::string> RandomDigits(int digits) {
  std::string out;
  while (static_cast<int>(out.size()) < digits) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) return base::Fail("the system's random source failed");
    // 250 is the largest multiple of 10 below 256: no digit is favoured.
    if (byte >= 250) continue;
    out.push_back(static_cast<char>('0' + byte % 10));
  }
  return out;
}

base::Result<std::string> HashPassword(std::string_view password, int iterations) {
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, sizeof salt) != 1) return base::Fail("the system's random source failed");
  unsigned char hash[kHashBytes];
  if (!Pbkdf2(password, salt, sizeof salt, iterations, hash)) return base::Fail("password hashing failed");
  return fmt::format("pbkdf2-sha256${}${}${}", iterations, Hex(salt, sizeof salt), Hex(hash, sizeof hash));
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
  // pbkdf2-sha256$ITER$SALT$HASH
  constexpr std::string_view kScheme = "pbkdf2-sha256$";
  if (stored.substr(0, kScheme.size()) != kScheme) return false;
  std::string_view rest = stored.substr(kScheme.size());
  size_t a = rest.find('$');
  if (a == std::string_view::npos) return false;
  size_t b = rest.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  auto iterations = base::ParseInt(rest.substr(0, a));
  std::vector<unsigned char> salt;
  std::vector<unsigned char> expected;
  if (!iterations || *iterations < 1 || *iterations > 10000000 || !Unhex(rest.substr(a + 1, b - a - 1), &salt) ||
      !Unhex(rest.substr(b + 1), &expected) || expected.size() != kHashBytes) {
    return false;
  }
  unsigned char hash[kHashBytes];
  if (!Pbkdf2(password, salt.data(), salt.size(), static_cast<int>(*iterations), hash)) return false;
  return CRYPTO_memcmp(hash, expected.data(), kHashBytes) == 0;
}

std::string Sha256Hex(std::string_view data) { return Digest(EVP_sha256(), data); }
std::string Md5Hex(std::string_view data) { return Digest(EVP_md5(), data); }

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace standin
