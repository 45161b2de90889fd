#include "sdk/form.h"

namespace sdk {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string FormEncode(const Query& query) {
  std::string out;
  for (const auto& [key, values] : query) {
    std::string name = QueryEscape(key);
    for (const std::string& value : values) {
      if (!out.empty()) out += '&';
      out += name;
      out += '=';
      out += QueryEscape(value);
    }
  }
  return out;
}

}  // namespace sdk
