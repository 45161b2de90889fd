#include "internal/platform/desktop/std_log.h"

#include <unistd.h>

#include <ctime>
#include <string>

namespace platform::desktop {

void StdLog(std::string_view line) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  size_t n = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string text(stamp, n);
  text.append(line);
  text.push_back('\n');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

}  // namespace platform::desktop
