#include "tools/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tools {

namespace {

using internal::utils::Err;

constexpr mode_t kMode = 0755;
constexpr std::string_view kPlatformToolsTree = "assets/platform-tools";
constexpr std::string_view kTesseractTree = "assets/tesseract";

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Join(std::string_view dir, std::string_view name) { return fmt::format("{}/{}", dir, name); }

base::Status WriteFile(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kMode);
  if (fd < 0) return base::Fail(base::Errorf("open {}: {}", path, std::strerror(errno)));
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return base::Fail(base::Errorf("write {}: {}", path, std::strerror(err)));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return base::Fail(base::Errorf("close {}: {}", path, std::strerror(errno)));
  return base::Ok();
}

// `path` and its missing parents, each with mode 0755.
base::Status MakeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), kMode) != 0 && errno != EEXIST) {
      return base::Fail(base::Errorf("mkdir {}: {}", part, std::strerror(errno)));
    }
    if (slash == std::string::npos) break;
  }
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return base::Fail(base::Errorf("mkdir {}: not a directory", path));
  }
  return base::Ok();
}

}  // namespace

base::Status extractFile(const EmbeddedFS& fs, std::string_view embedded_path, const std::string& target) {
  auto data = fs.ReadFile(embedded_path);
  if (!data) return base::Fail(base::Wrapf(data.error(), "failed to read embedded file {}: ", embedded_path));
  if (auto s = WriteFile(target, *data); !s) {
    return base::Fail(base::Wrapf(s.error(), "failed to write file {}: ", target));
  }
  return base::Ok();
}

base::Status extractDirectory(const EmbeddedFS& fs, std::string_view embedded_dir, const std::string& target) {
  auto entries = fs.ReadDir(embedded_dir);
  if (!entries) {
    return base::Fail(base::Wrapf(entries.error(), "failed to read embedded directory {}: ", embedded_dir));
  }
  for (const auto& entry : *entries) {
    std::string source = Join(embedded_dir, entry.name);
    std::string path = Join(target, entry.name);
    // Whatever is there already stays, folders included: they are not entered.
    if (Exists(path)) continue;
    if (!entry.is_dir) {
      if (auto s = extractFile(fs, source, path); !s) return s;
      continue;
    }
    if (auto s = MakeDirs(path); !s) return base::Fail(base::Wrapf(s.error(), "failed to create directory {}: ", path));
    if (auto s = extractDirectory(fs, source, path); !s) return s;
  }
  return base::Ok();
}

base::Result<std::string> extractPlatformTools(const EmbeddedFS& fs, const ToolDirFunc& tool_dir,
                                               const internal::utils::Logger& logger) {
  logger.Debug("Starting extraction of platform tools");
  auto dir = tool_dir("platform-tools");
  if (!dir) {
    logger.Error("Failed to get platform-tools directory", {Err(dir.error())});
    return base::Fail(base::Error::Wrap("failed to get platform-tools directory: ", dir.error()));
  }
  logger.Debug("Using platform tools directory", {{"toolsDir", *dir}});

  auto entries = fs.ReadDir(kPlatformToolsTree);
  if (!entries) {
    logger.Error("Failed to read embedded platform-tools", {Err(entries.error())});
    return base::Fail(base::Error::Wrap("failed to read embedded platform-tools: ", entries.error()));
  }
  logger.Debug("Found embedded platform tools files", {{"fileCount", entries->size()}});

  for (const auto& entry : *entries) {
    std::string source = Join(kPlatformToolsTree, entry.name);
    std::string destination = Join(*dir, entry.name);
    if (Exists(destination)) {
      logger.Debug("File already exists, skipping extraction", {{"file", entry.name}, {"path", destination}});
      continue;
    }
    auto data = fs.ReadFile(source);
    if (!data) {
      logger.Error("Failed to read embedded file", {{"file", entry.name}, {"source", source}, Err(data.error())});
      return base::Fail(base::Wrapf(data.error(), "failed to read embedded file {}: ", entry.name));
    }
    logger.Debug("Extracting file", {{"file", entry.name}, {"source", source}, {"destination", destination}});
    if (auto s = WriteFile(destination, *data); !s) {
      logger.Error("Failed to write file", {{"file", entry.name}, {"destination", destination}, Err(s.error())});
      return base::Fail(base::Wrapf(s.error(), "failed to write file {}: ", entry.name));
    }
    logger.Debug("File extracted successfully", {{"file", entry.name}, {"bytes", data->size()}});
  }
  logger.Info("Platform tools extraction completed", {{"toolsDir", *dir}, {"fileCount", entries->size()}});
  return *dir;
}

base::Result<std::string> extractTesseractFiles(const EmbeddedFS& fs, const ToolDirFunc& tool_dir, std::FILE* out) {
  auto dir = tool_dir("tesseract");
  if (!dir) return base::Fail(base::Error::Wrap("failed to get application directory: ", dir.error()));
  fmt::print(out, "Extracting tesseract files\nTesseract directory:  {}\n", *dir);
  std::fflush(out);
  if (auto s = extractDirectory(fs, kTesseractTree, *dir); !s) {
    return base::Fail(base::Error::Wrap("failed to extract tesseract files: ", s.error()));
  }
  return *dir;
}

}  // namespace tools
