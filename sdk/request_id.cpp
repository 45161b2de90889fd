#include "sdk/request_id.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace sdk {

namespace {

constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";

// The machine's identity where the system keeps one, else its host name:
// identifiers from two machines in the same second then differ.
std::string MachineIdentity() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    if (!ss.str().empty()) return ss.str();
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) return host;
  return {};
}

uint32_t Fnv1a(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

uint32_t RandomStart() {
  uint32_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) == 1) return value;
  return std::random_device{}();
}

}  // namespace

RequestIdSource::RequestIdSource(Clock clock) : clock_(std::move(clock)), counter_(RandomStart()) {
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
  uint32_t tag = Fnv1a(MachineIdentity());
  machine_[0] = static_cast<uint8_t>(tag >> 16);
  machine_[1] = static_cast<uint8_t>(tag >> 8);
  machine_[2] = static_cast<uint8_t>(tag);
  pid_ = static_cast<uint16_t>(getpid());
}

std::string RequestIdSource::Next() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
  uint32_t time = static_cast<uint32_t>(seconds);
  uint32_t count = counter_.fetch_add(1, std::memory_order_relaxed);
  uint8_t raw[12] = {
      static_cast<uint8_t>(time >> 24),
      static_cast<uint8_t>(time >> 16),
      static_cast<uint8_t>(time >> 8),
      static_cast<uint8_t>(time),
      machine_[0],
      machine_[1],
      machine_[2],
      static_cast<uint8_t>(pid_ >> 8),
      static_cast<uint8_t>(pid_),
      static_cast<uint8_t>(count >> 16),
      static_cast<uint8_t>(count >> 8),
      static_cast<uint8_t>(count),
  };
  // 96 bits in 5-bit groups, most significant first; the last group holds
  // the final bit and four zero bits.
  std::string out;
  out.reserve(20);
  uint32_t buffer = 0;
  int bits = 0;
  for (uint8_t byte : raw) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += kAlphabet[(buffer >> bits) & 0x1F];
    }
  }
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 0x1F];
  return out;
}

std::string NewRequestId() {
  // Never destroyed: requests may run on threads that outlive main's statics.
  static RequestIdSource* source = new RequestIdSource();
  return source->Next();
}

}  // namespace sdk
