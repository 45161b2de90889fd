// Human-readable lines: time (RFC 3339 to the second, local), abbreviated
// level, message, then the fields as key=value. ANSI colours optional.
#pragma once

#include <memory>
#include <string>

#include "internal/utils/log_output.h"
#include "internal/utils/logger.h"

namespace internal::utils {

class ConsoleWriter : public Writer {
 public:
  ConsoleWriter(std::shared_ptr<Output> out, bool colour) : out_(std::move(out)), colour_(colour) {}
  void Write(const Record& record) override;

  // The line for `record`, with its line end.
  static std::string Format(const Record& record, bool colour);

 private:
  std::shared_ptr<Output> out_;
  bool colour_;
};

}  // namespace internal::utils
