// Test helpers for the asset downloader: a private roaming folder, a
// recording structured-log writer and file helpers.
#pragma once

#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/format.h"
#include "base/testing/env.h"
#include "internal/utils/logger.h"
#include "pkg/macro/log_buffer.h"

namespace macro::testing {

using base::testing::ScopedEnv;
using TempFolder = base::testing::TempDir;
// Every structured record as one line: "level message key=value ...",
// the logger's own fields included.
class RecordingWriter : public internal::utils::Writer {
 public:
  void Write(const internal::utils::Record& record) override {
    std::string line = fmt::format("{} {}", internal::utils::LevelName(record.level), record.message);
    auto add = [&](const internal::utils::Field& f) { line += fmt::format(" {}={}", f.key, Text(f.value)); };
    for (const auto& f : record.context) add(f);
    for (const auto& f : record.fields) add(f);
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  static std::string Text(const internal::utils::FieldValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) return v;
          if constexpr (std::is_same_v<T, base::Error>) return v.What();
          if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
          if constexpr (std::is_same_v<T, double>) return base::FormatFloat(v);
          if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) return fmt::format("{}", v);
        },
        value.Get());
  }

  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

inline std::string Md5(const std::string& data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Names of the files in `dir`, sorted.
inline std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// "LEVEL message" of every run-log entry, oldest first.
inline std::vector<std::string> UserLines(QueuedLogBuffer& buffer) {
  std::vector<std::string> lines;
  for (const types::LogEntry& e : buffer.GetLogs()) {
    lines.push_back(fmt::format("{} {}", e.Level, e.Message));
  }
  return lines;
}

}  // namespace macro::testing
