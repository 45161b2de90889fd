#include "sdk/log_safety.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/url.h"
#include "dto/json.h"

namespace sdk {

namespace {

using base::json::Node;

std::string Normalise(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '_' || c == '-') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

nlohmann::ordered_json Safe(const Node& node) {
  switch (node.kind) {
    case Node::Kind::kString:
      return node.text.find("://") == std::string::npos ? node.text : base::RedactUrlsIn(node.text);
    case Node::Kind::kArray: {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const Node& item : node.items) list.push_back(Safe(item));
      return list;
    }
    case Node::Kind::kObject: {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (const auto& [key, value] : node.members) {
        object[key] = IsSecretKey(key) && !value.IsNull() ? nlohmann::ordered_json(kRedacted) : Safe(value);
      }
      return object;
    }
    default:
      return dto::NodeToJson(node);
  }
}

}  // namespace

bool IsSecretKey(std::string_view key) {
  std::string k = Normalise(key);
  if (k == "code" || k == "otp" || k == "authorization") return true;
  return k.find("password") != std::string::npos || k.find("token") != std::string::npos ||
         k.find("secret") != std::string::npos;
}

std::string SafeBodyForLog(std::string_view body) {
  auto root = base::json::Parse(body);
  if (!root) return base::RedactUrlsIn(body);
  return Safe(*root).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace sdk
