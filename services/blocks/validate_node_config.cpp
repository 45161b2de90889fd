#include "services/blocks/validate_node_config.h"

#include <array>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "base/format.h"
#include "base/json.h"
#include "pkg/types/value_format.h"
#include "services/blocks/config_factory.h"
#include "services/blocks/settings_json.h"

namespace blocks {

namespace {

// Keys whose texts are free text, even when they look like numbers.
constexpr std::array<std::string_view, 9> kTextKeys = {"text",    "label",   "name",    "title", "description",
                                                       "pattern", "message", "appName", "key"};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Diagnostics of this check go to standard output, not the workbench log;
// one write per line, so that lines of parallel UI calls do not interleave.
template <typename... Args>
void Say(fmt::format_string<Args...> format, Args&&... args) {
  std::string line = fmt::format(format, std::forward<Args>(args)...);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

types::ValueMap Failure(const std::string& text) {
  return types::ValueMap{{"hasError", types::Value(true)}, {"error", types::Value(text)}};
}

}  // namespace

bool shouldConvertToNumber(std::string_view key, std::string_view text) {
  if (text.empty()) return false;
  for (std::string_view k : kTextKeys) {
    if (k == key) return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!IsAsciiLetter(c)) continue;
    if ((c == 'e' || c == 'E') && i > 0 && i + 1 < text.size()) continue;
    return false;
  }
  if (text.size() >= 2 && text[0] == '0' && IsDigit(text[1])) return false;
  if (text.find_first_of("-_/") != std::string_view::npos) return false;
  return base::ParseFloat(text).has_value();
}

types::ValueMap normalizeConfigData(const types::ValueMap& settings) {
  types::ValueMap out;
  for (const auto& [key, value] : settings) {
    if (const auto* text = value.AsString(); text != nullptr && shouldConvertToNumber(key, *text)) {
      out.emplace(key, types::Value(*base::ParseFloat(*text)));
      continue;
    }
    if (const auto* nested = value.AsMap()) {
      out.emplace(key, types::Value(normalizeConfigData(*nested)));
      continue;
    }
    out.emplace(key, value);
  }
  return out;
}

types::ValueMap ValidateNodeConfig(std::string_view type, const types::ValueMap& settings) {
  types::ValueMap normalized = normalizeConfigData(settings);

  auto text = EncodeSettingsMap(normalized);
  if (!text) {
    Say("Error converting data to bytes {}", text.error());
    return Failure(text.error().What());
  }

  ConfigFactory factory = FindConfigFactory(type);
  if (factory == nullptr) {
    Say("No config factory found for block type {}", type);
    return types::ValueMap{{"hasError", types::Value(false)}};
  }

  // A fresh empty record, not the defaults: what the form left out counts.
  auto record = factory();
  auto root = DecodeSettingsText(*text);
  base::Status decoded = root ? record->ReadJson(*root) : base::Status(base::Fail(root.error()));
  if (!decoded) {
    Say("Error unmarshalling data into config {}", types::FormatValue(types::Value(normalized)));
    return Failure(decoded.error().What());
  }

  auto errors = record->Validate();
  if (!errors) return types::ValueMap{{"hasError", types::Value(false)}};
  Say("Error validating config {}", types::FormatValue(types::Value(*errors)));
  types::ValueMap result = std::move(*errors);
  result.insert_or_assign("hasError", types::Value(true));
  return result;
}

}  // namespace blocks
