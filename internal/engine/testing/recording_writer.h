// A diagnostic-log writer for tests that keeps every record it is handed,
// its field values as text, to see what the engine logged and with which
// fields.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "internal/utils/logger.h"

namespace engine::testing {

// One written record, with every field value as text.
struct WrittenRecord {
  internal::utils::Level level;
  std::string message;
  // The logger's fields, then the record's own.
  std::vector<std::pair<std::string, std::string>> context;
  std::vector<std::pair<std::string, std::string>> fields;

  std::optional<std::string> Field(const std::string& key) const {
    for (const auto& [k, v] : fields) {
      if (k == key) return v;
    }
    return std::nullopt;
  }
};

inline std::string FieldText(const internal::utils::FieldValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, base::Error>)
          return v.What();
        else
          return fmt::format("{}", v);
      },
      value.Get());
}

class RecordingWriter : public internal::utils::Writer {
 public:
  void Write(const internal::utils::Record& r) override {
    WrittenRecord seen{r.level, std::string(r.message), {}, {}};
    for (const auto& f : r.context) seen.context.emplace_back(f.key, FieldText(f.value));
    for (const auto& f : r.fields) seen.fields.emplace_back(f.key, FieldText(f.value));
    std::lock_guard lock(mu_);
    records_.push_back(std::move(seen));
  }
  std::vector<WrittenRecord> Records() const {
    std::lock_guard lock(mu_);
    return records_;
  }
  // The messages of one level, in order.
  std::vector<std::string> Messages(internal::utils::Level level) const {
    std::vector<std::string> out;
    for (const auto& r : Records()) {
      if (r.level == level) out.push_back(r.message);
    }
    return out;
  }
  // Each record as "<message> <key>=<value>..." with the logger's fields.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& r : Records()) {
      std::string line = r.message;
      for (const auto& [k, v] : r.context) line += " " + k + "=" + v;
      out.push_back(std::move(line));
    }
    return out;
  }
  void Reset() {
    std::lock_guard lock(mu_);
    records_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<WrittenRecord> records_;
};

}  // namespace engine::testing
