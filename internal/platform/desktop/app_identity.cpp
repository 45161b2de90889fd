/*
 * Checks a program's path on the file system and derives the application's name from it. The name
 * is cut from the text of the path after the check has passed, so a missing or non-executable file
 * yields the check's error instead of a name.
 */
#include "internal/platform/desktop/app_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform::desktop {

// Works byte by byte and changes A to Z alone, so the bytes of a UTF-8 letter such as É pass
// through unchanged whatever the locale.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

base::Status ValidateProgramName(const std::string& path) {
  if (path.empty()) return base::Fail("program name cannot be empty");
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    auto cause = base::Errorf("stat {}: {}", path, std::generic_category().message(errno));
    return base::Fail(base::Error::Wrap("invalid program path: ", cause));
  }
  // The file type is tested as well because a directory usually carries execute permission and
  // would pass access() by itself.
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    return base::Fail("program must be an executable (.exe)");
  }
  return base::Ok();
}

base::Result<std::string> GetAppName(const std::string& path) {
  if (auto valid = ValidateProgramName(path); !valid) return base::Fail(valid.error());
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.size() >= 4 && LowerAscii(name.substr(name.size() - 4)) == ".exe") name.resize(name.size() - 4);
  return name;
}

}  // namespace platform::desktop
