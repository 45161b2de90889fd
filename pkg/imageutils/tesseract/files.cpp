/*
 * Reads and writes whole files through POSIX calls, looping because one call may move only part of
 * the data.
 */
#include "pkg/imageutils/tesseract/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace imageutils::tesseract {
namespace {

base::Error ErrnoError(const char* op, const std::string& path, int err) {
  return base::Errorf("{} {}: {}", op, path, std::strerror(err));
}

}  // namespace

// Empty data skips the loop and leaves an empty file.
base::Status WriteWholeFile(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::Fail(ErrnoError("open", path, errno));
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    // A signal came before any byte was moved; the same call is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, as close may overwrite errno.
      int err = errno;
      ::close(fd);
      return base::Fail(ErrnoError("write", path, err));
    }
    // After a short write the loop goes on with the bytes that remain.
    data.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a failed write only on close.
  if (::close(fd) != 0) return base::Fail(ErrnoError("close", path, errno));
  return base::Ok();
}

base::Result<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(ErrnoError("open", path, errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return base::Fail(ErrnoError("read", path, err));
    }
    // Only zero means end of file; a short read does not.
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace imageutils::tesseract
