// Helpers for this folder's tests: a temporary folder, a scoped variable,
// file reading and a logger that records what it is told.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/utils/logger.h"

namespace tools::testing {

using base::testing::TempDir;
using base::testing::ScopedEnv;
using base::testing::ReadFile;
using base::testing::WriteFile;

// Keeps each record's level, message and field keys.
class RecordingWriter : public internal::utils::Writer {
 public:
  struct Entry {
    internal::utils::Level level;
    std::string message;
    std::vector<std::string> keys;
  };

  void Write(const internal::utils::Record& record) override {
    Entry e{record.level, std::string(record.message), {}};
    for (const auto& f : record.fields) e.keys.push_back(f.key);
    std::lock_guard<std::mutex> lock(mu_);
    entries_.push_back(std::move(e));
  }

  std::vector<Entry> Entries() const {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& e : Entries()) out.push_back(e.message);
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
};

}  // namespace tools::testing
