#include "base/url.h"

#include <algorithm>
#include <cctype>

namespace base {

namespace {

// The authority ends at the first "/", "?" or "#" (RFC 3986, 3.2); a "@" in
// the path therefore never counts as user info.
std::string_view StripUserInfo(std::string_view authority_and_rest) {
  size_t end = authority_and_rest.find_first_of("/?#");
  std::string_view authority = authority_and_rest.substr(0, end);
  // The last "@": passwords may contain an unescaped "@".
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return authority_and_rest;
  return authority_and_rest.substr(at + 1);
}

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string RedactUrl(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(StripUserInfo(url));
  std::string out(url.substr(0, sep + 3));
  out += StripUserInfo(url.substr(sep + 3));
  return out;
}

std::string RedactUrlsIn(std::string_view text) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t sep = text.find("://", pos);
    if (sep == std::string_view::npos) break;
    size_t begin = sep;
    while (begin > pos && IsSchemeChar(text[begin - 1])) --begin;
    size_t end = std::min(text.find_first_of(" \t\r\n\"'<>", sep), text.size());
    out += text.substr(pos, begin - pos);
    out += RedactUrl(text.substr(begin, end - begin));
    pos = end;
  }
  out += text.substr(pos);
  return out;
}

std::vector<std::string_view> UrlSecrets(std::string_view url) {
  std::vector<std::string_view> out;
  size_t hash = url.find('#');
  if (hash != std::string_view::npos && hash + 1 < url.size()) out.push_back(url.substr(hash + 1));
  std::string_view head = url.substr(0, hash);
  size_t mark = head.find('?');
  if (mark != std::string_view::npos && mark + 1 < head.size()) out.push_back(head.substr(mark + 1));
  head = head.substr(0, mark);
  size_t sep = head.find("://");
  std::string_view authority = sep == std::string_view::npos ? head : head.substr(sep + 3);
  authority = authority.substr(0, authority.find('/'));
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos && at > 0) out.push_back(authority.substr(0, at));
  return out;
}

}  // namespace base
