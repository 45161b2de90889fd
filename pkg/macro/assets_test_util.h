// Test helpers for the asset downloader: a private roaming folder, a
// recording structured-log writer and file helpers.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/utils/testing/recording_writer.h"
#include "pkg/macro/log_buffer.h"

namespace macro::testing {

using base::testing::ScopedEnv;
using TempFolder = base::testing::TempDir;
using base::testing::ListDir;
using base::testing::ReadFile;
using base::testing::WriteFile;
using internal::utils::testing::RecordingWriter;

inline std::string Md5(const std::string& data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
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
