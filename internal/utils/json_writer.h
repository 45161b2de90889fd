// One JSON object per line: "level", the logger's fields, the record's
// fields, "time" (RFC 3339 with nanoseconds, local) and "message".
#pragma once

#include <memory>
#include <string>

#include "internal/utils/log_output.h"
#include "internal/utils/logger.h"

namespace internal::utils {

class JsonWriter : public Writer {
 public:
  explicit JsonWriter(std::shared_ptr<Output> out) : out_(std::move(out)) {}
  void Write(const Record& record) override;

  // The line for `record`, with its line end.
  static std::string Format(const Record& record);

 private:
  std::shared_ptr<Output> out_;
};

}  // namespace internal::utils
