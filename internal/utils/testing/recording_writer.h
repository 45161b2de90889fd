// A structured-log writer for tests that keeps every record it is handed,
// its field values as text, to see what was logged, at which level and with
// which fields. Safe to write from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/format.h"
#include "internal/utils/logger.h"

namespace internal::utils::testing {

// A field value as text: texts as they are, an error by its text, numbers
// and truth values in their default value form ("%v").
inline std::string FieldText(const FieldValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, base::Error>) {
          return v.What();
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, double>) {
          return base::FormatFloat(v);
        } else {
          return fmt::format("{}", v);
        }
      },
      value.Get());
}

// One written record, with every field value as text.
struct WrittenRecord {
  using Fields = std::vector<std::pair<std::string, std::string>>;

  Level level;
  std::string message;
  Fields context;  // the logger's fields, in the order added
  Fields fields;   // the record's own, in the order given

  // The value under `key`: the record's own field, else the logger's.
  std::optional<std::string> Field(std::string_view key) const {
    for (const Fields* list : {&fields, &context}) {
      for (const auto& [k, v] : *list) {
        if (k == key) return v;
      }
    }
    return std::nullopt;
  }
  bool HasField(std::string_view key) const { return Field(key).has_value(); }
  // The record's own field keys, in order.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : fields) keys.push_back(k);
    return keys;
  }
  // "<level> <message> key=value ...", the logger's fields first.
  std::string Line() const {
    std::string line = fmt::format("{} {}", LevelName(level), message);
    for (const Fields* list : {&context, &fields}) {
      for (const auto& [k, v] : *list) line += fmt::format(" {}={}", k, v);
    }
    return line;
  }
};

class RecordingWriter : public Writer {
 public:
  void Write(const Record& record) override {
    WrittenRecord seen{record.level, std::string(record.message), {}, {}};
    for (const auto& f : record.context) seen.context.emplace_back(f.key, FieldText(f.value));
    for (const auto& f : record.fields) seen.fields.emplace_back(f.key, FieldText(f.value));
    std::lock_guard lock(mu_);
    records_.push_back(std::move(seen));
  }

  std::vector<WrittenRecord> Records() const {
    std::lock_guard lock(mu_);
    return records_;
  }
  // The records with this message, in order.
  std::vector<WrittenRecord> WithMessage(std::string_view message) const {
    std::vector<WrittenRecord> out;
    for (const WrittenRecord& r : Records()) {
      if (r.message == message) out.push_back(r);
    }
    return out;
  }
  bool Has(std::string_view message) const { return !WithMessage(message).empty(); }
  // Every message, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const WrittenRecord& r : Records()) out.push_back(r.message);
    return out;
  }
  // The messages of one level, in order.
  std::vector<std::string> Messages(Level level) const {
    std::vector<std::string> out;
    for (const WrittenRecord& r : Records()) {
      if (r.level == level) out.push_back(r.message);
    }
    return out;
  }
  // Every record's Line(), in order.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const WrittenRecord& r : Records()) out.push_back(r.Line());
    return out;
  }
  // Everything written, one record a line, for searching secrets.
  std::string All() const {
    std::string out;
    for (const std::string& line : Lines()) out += line + "\n";
    return out;
  }
  void Reset() {
    std::lock_guard lock(mu_);
    records_.clear();
  }

  // A logger that writes here, at `level` and above. It does not own this
  // writer, so a writer on the test's stack serves as well as a shared one.
  internal::utils::Logger Logger(Level level = Level::kTrace) {
    return internal::utils::Logger({std::shared_ptr<Writer>(this, [](Writer*) {})}, level);
  }

 private:
  mutable std::mutex mu_;
  std::vector<WrittenRecord> records_;
};

}  // namespace internal::utils::testing
