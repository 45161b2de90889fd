#include "pkg/imageutils/tesseract/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "internal/utils/process.h"
#include "pkg/imageutils/tesseract/parse.h"
#include "pkg/imageutils/tesseract/text.h"

namespace imageutils::tesseract {
namespace {

struct ProgramPath {
  std::mutex mu;
  std::string path = "tesseract";
};

// Never destroyed: recognitions on run threads may outlive main's statics.
ProgramPath& GetProgramPath() {
  static ProgramPath* program = new ProgramPath();
  return *program;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

// The full path of the program `name` on PATH; a name with a "/" is never
// searched for.
std::optional<std::string> LookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return name;
    return std::nullopt;
  }
  const char* env = std::getenv("PATH");
  if (env == nullptr) return std::nullopt;
  for (auto dir : Split(env, ':')) {
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

base::Status SetTesseractCmd(const std::string& path) {
  std::string found = path;
  if (!Exists(path)) {
    if (!path.empty() && path.front() == '/') return base::Fail("tesseract binary not found");
    auto hit = LookPath(path);
    if (!hit) return base::Fail("tesseract binary not found");
    found = *hit;
  }
  ProgramPath& program = GetProgramPath();
  std::lock_guard lock(program.mu);
  program.path = std::move(found);
  return base::Ok();
}

std::string GetTesseractCmd() {
  ProgramPath& program = GetProgramPath();
  std::lock_guard lock(program.mu);
  return program.path;
}

base::Command PrepareTesseract(const base::Context& ctx, const std::vector<std::string>& args) {
  base::Command command = internal::utils::ExecuteProcessNoWindowWithCtx(ctx, GetTesseractCmd(), args);
  command.SetEnv("OMP_THREAD_LIMIT", "1");
  return command;
}

base::Status checkVersion() {
  auto output = PrepareTesseract(base::Context::Background(), {"--version"}).CombinedOutput();
  if (!output) return base::Fail(base::Error::Wrap("failed to get tesseract version: ", output.error()));
  return parseVersionOutput(*output);
}

base::Result<std::vector<std::string>> GetAvailableLanguages() {
  auto output = PrepareTesseract(base::Context::Background(), {"--list-langs"}).Output();
  if (!output) return base::Fail("tesseract is not installed or not in PATH");
  return parseLanguageList(*output);
}

base::Status validateLanguage(const std::string& language) {
  auto languages = GetAvailableLanguages();
  if (!languages) return base::Fail(languages.error());
  if (std::find(languages->begin(), languages->end(), language) == languages->end()) {
    return base::Fail("specified language data not found");
  }
  return base::Ok();
}

}  // namespace imageutils::tesseract
