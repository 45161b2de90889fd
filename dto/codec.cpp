#include "dto/codec.h"

namespace dto::codec {

namespace {

bool Digits(std::string_view s, size_t at, size_t count) {
  if (at + count > s.size()) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

base::Status Mismatch(const Node& n, const std::string& what, std::string_view wanted) {
  return base::Fail(base::json::MismatchError(n, what, wanted));
}

base::Status ReadRawList(const Node& n, const std::string& what, std::vector<RawJson>* out) {
  out->clear();
  return base::json::ReadList(n, what, [&](const Node& item) {
    out->push_back(RawJson{NodeText(item)});
    return base::Ok();
  });
}

template <typename U>
base::Status ReadUnsigned(const Node& n, const std::string& what, U* out) {
  if (n.IsNull()) return base::Ok();
  uint64_t value = 0;
  auto status = ReadUint(n, what, std::numeric_limits<U>::max(), &value);
  if (!status) return status;
  *out = static_cast<U>(value);
  return base::Ok();
}

}  // namespace

bool IsRfc3339(std::string_view s) {
  // 2006-01-02T15:04:05[.frac](Z|+hh:mm|-hh:mm)
  if (!Digits(s, 0, 4) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2) || s[7] != '-' || !Digits(s, 8, 2)) {
    return false;
  }
  if ((s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2) || s[13] != ':' || !Digits(s, 14, 2) || s[16] != ':' ||
      !Digits(s, 17, 2)) {
    return false;
  }
  size_t at = 19;
  if (s[at] == '.') {
    size_t begin = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == begin) return false;
  }
  if (at == s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  return at + 6 == s.size() && Digits(s, at + 1, 2) && s[at + 3] == ':' && Digits(s, at + 4, 2);
}

base::Status ReadValue(const Node& n, const std::string& what, std::string* out) {
  if (n.IsNull()) return base::Ok();
  if (n.kind != Node::Kind::kString) return Mismatch(n, what, "string");
  *out = n.text;
  return base::Ok();
}

base::Status ReadValue(const Node& n, const std::string& what, bool* out) {
  if (n.IsNull()) return base::Ok();
  if (n.kind != Node::Kind::kBool) return Mismatch(n, what, "bool");
  *out = n.boolean;
  return base::Ok();
}

base::Status ReadValue(const Node& n, const std::string& what, int64_t* out) {
  if (n.IsNull()) return base::Ok();
  return ReadInt(n, what, out);
}

base::Status ReadValue(const Node& n, const std::string& what, uint64_t* out) { return ReadUnsigned(n, what, out); }

base::Status ReadValue(const Node& n, const std::string& what, uint32_t* out) { return ReadUnsigned(n, what, out); }

base::Status ReadValue(const Node& n, const std::string& what, Json* out) {
  if (!n.IsNull() && n.kind != Node::Kind::kObject) return Mismatch(n, what, "object");
  *out = NodeToJson(n);
  return base::Ok();
}

base::Status ReadValue(const Node& n, const std::string& what, std::vector<std::string>* out) {
  return base::json::ReadList(n, what, out, [&](const Node& item, std::string* s) { return ReadValue(item, what, s); });
}

base::Status ReadValue(const Node& n, const std::string& what, std::vector<RawJson>* out) {
  return ReadRawList(n, what, out);
}

base::Status ReadValue(const Node& n, const std::string& what, RawListMap* out) {
  out->clear();
  return base::json::ReadMap(n, what, [&](const std::string& name, const Node& value) -> base::Status {
    std::vector<RawJson> list;
    auto status = ReadRawList(value, fmt::format("{}[{}]", what, name), &list);
    if (!status) return status;
    out->emplace_back(name, std::move(list));
    return base::Ok();
  });
}

base::Status ReadValue(const Node& n, const std::string& what, TimeRef out) {
  if (n.IsNull()) return base::Ok();
  if (n.kind != Node::Kind::kString || !IsRfc3339(n.text)) return Mismatch(n, what, "RFC 3339 time");
  *out.text = n.text;
  return base::Ok();
}

}  // namespace dto::codec
