// The inspector's diagnostics: human-readable lines on standard output only,
// "15:04:05 INF message key=value", no file. Debug records are dropped.
#pragma once

#include <memory>
#include <string>

#include "internal/utils/log_output.h"
#include "internal/utils/logger.h"

namespace inspector {

class ConsoleLineWriter : public internal::utils::Writer {
 public:
  explicit ConsoleLineWriter(std::shared_ptr<internal::utils::Output> out) : out_(std::move(out)) {}
  void Write(const internal::utils::Record& record) override;
  static std::string Format(const internal::utils::Record& record);

 private:
  std::shared_ptr<internal::utils::Output> out_;
};

// A logger of console lines at info and above on `out` (standard output by default).
internal::utils::Logger NewConsoleLogger(std::shared_ptr<internal::utils::Output> out = nullptr);

}  // namespace inspector
