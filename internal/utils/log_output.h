// Byte destinations of the log writers. Each Write carries one whole
// formatted record, so records from concurrent writers never interleave.
#pragma once

#include <cstdio>
#include <string_view>

namespace internal::utils {

class Output {
 public:
  virtual ~Output() = default;
  // Safe to call from any thread at once; failures stay here.
  virtual void Write(std::string_view bytes) = 0;
};

// A stdio stream such as stdout, flushed after every record so that lines
// show up at once even when the stream is a pipe.
class StreamOutput : public Output {
 public:
  explicit StreamOutput(std::FILE* stream) : stream_(stream) {}
  void Write(std::string_view bytes) override;

 private:
  std::FILE* stream_;
};

}  // namespace internal::utils
