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
#include "internal/utils/testing/recording_writer.h"
#include "pkg/macro/log_buffer.h"

namespace macro::testing {

using base::testing::ScopedEnv;
using TempFolder = base::testing::TempDir;
using internal::utils::testing::RecordingWriter;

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
