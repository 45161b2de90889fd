#include "internal/utils/log_output.h"

namespace internal::utils {

void StreamOutput::Write(std::string_view bytes) {
  // The stream's own lock, so that other users of the same stream (another
  // logger on stdout) do not interleave with this record either.
  flockfile(stream_);
  fwrite_unlocked(bytes.data(), 1, bytes.size(), stream_);
  fflush_unlocked(stream_);
  funlockfile(stream_);
}

}  // namespace internal::utils
