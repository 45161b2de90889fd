/*
 * Compresses a file to a gzip copy and reads such a copy back into memory, both through zlib in 64
 * KiB pieces. GzipFile opens both ends, lets Compress pump the data, forces the result to disk and
 * only then reports success. After zlib has taken the output descriptor, errors are collected in
 * one status, so that closing and removing a partial copy happen in one place.
 */
#include "internal/utils/gzip_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace internal::utils {
namespace {

std::string ErrnoText(int err) { return std::generic_category().message(err); }

// Reads until end of file and leaves both handles open for the caller.
base::Status Compress(int in, gzFile out, const std::string& src) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    // A signal can interrupt the read before any data arrives; that is a retry, not an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(base::Errorf("read {}: {}", src, ErrnoText(errno)));
    if (n == 0) return base::Ok();
    if (gzwrite(out, buf.data(), static_cast<unsigned>(n)) != n) {
      int zerr = 0;
      return base::Fail(base::Errorf("compress {}: {}", src, gzerror(out, &zerr)));
    }
  }
}

}  // namespace

base::Status GzipFile(const std::string& src, const std::string& dst) {
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return base::Fail(base::Errorf("open {}: {}", src, ErrnoText(errno)));
  // The copy is no more readable than the original (private log files).
  struct stat st{};
  const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0644;
  const int out_fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out_fd < 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(in);
    return base::Fail(base::Errorf("open {}: {}", dst, ErrnoText(err)));
  }
  // O_TRUNC keeps the mode of a file that was already there.
  (void)::fchmod(out_fd, mode);
  // From here on gzclose also closes `out_fd`; only when gzdopen fails must it be closed by hand.
  gzFile out = gzdopen(out_fd, "wb");
  if (out == nullptr) {
    ::close(out_fd);
    ::close(in);
    ::unlink(dst.c_str());
    return base::Fail(base::Errorf("compress {}: out of memory", src));
  }
  base::Status copied = Compress(in, out, src);
  ::close(in);
  // The caller deletes the original next: the copy must be on disk first.
  if (copied && (gzflush(out, Z_FINISH) != Z_OK || ::fsync(out_fd) != 0)) {
    copied = base::Fail(base::Errorf("write {}: {}", dst, ErrnoText(errno)));
  }
  // Must come after fsync, which still needs the open descriptor. An earlier error is kept in
  // preference to a close error.
  const int closed = gzclose(out);
  if (copied && closed != Z_OK) copied = base::Fail(base::Errorf("close {}: gzip error {}", dst, closed));
  if (!copied) ::unlink(dst.c_str());
  return copied;
}

base::Result<std::string> GunzipFile(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) return base::Fail(base::Errorf("open {}: {}", path, ErrnoText(errno)));
  std::string out;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const int n = gzread(in, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      int zerr = 0;
      // Copied before gzclose, which frees the text that gzerror points to.
      std::string why = gzerror(in, &zerr);
      gzclose(in);
      return base::Fail(base::Errorf("decompress {}: {}", path, why));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
  }
  gzclose(in);
  return out;
}

}  // namespace internal::utils
