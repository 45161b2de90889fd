#include "services/blocks/identifiers.h"

#include <array>
#include <cstdint>
#include <random>

#include <openssl/rand.h>

namespace blocks {

namespace {

using UUIDBytes = std::array<uint8_t, 16>;

UUIDBytes RandomUUIDBytes() {
  UUIDBytes bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // Identifiers have no error result; the OS source still gives unique
    // enough ids should OpenSSL's generator be unavailable.
    std::random_device device;
    for (auto& b : bytes) b = static_cast<uint8_t>(device());
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return bytes;
}

}  // namespace

std::string NewUUID() {
  static constexpr char kHex[] = "0123456789abcdef";
  UUIDBytes bytes = RandomUUIDBytes();
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0f];
  }
  return out;
}

std::string GenerateBranchID() {
  std::string out;
  out.reserve(4);
  for (int i = 0; i < 4; ++i) {
    UUIDBytes bytes = RandomUUIDBytes();
    uint32_t n = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                 static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
    out += kBranchIDAlphabet[n % kBranchIDAlphabet.size()];
  }
  return out;
}

}  // namespace blocks
