// The single-instance lock: a flock on "<id>.lock" and a Unix socket
// "<id>.sock" (0600) in the user's runtime folder ($XDG_RUNTIME_DIR, else a
// 0700 folder of the user's own under the temporary folder). The first
// launch holds the lock and listens; a later launch finds the lock taken,
// sends its arguments and working folder over the socket and is done.
// Internal to this folder.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "internal/platform/webview/window.h"

namespace webview::internal {

class InstanceLock {
 public:
  using Handler = std::function<void(const SecondInstance&)>;

  // The lock, or null after handing `self` over to the running instance.
  static base::Result<std::unique_ptr<InstanceLock>> Acquire(const std::string& id, const SecondInstance& self,
                                                             Handler on_second_instance);
  // Stops listening and releases the lock.
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // The folder the lock lives in.
  static base::Result<std::string> RuntimeFolder();
  // This process's own arguments (without the program name).
  static std::vector<std::string> OwnArguments();

 private:
  InstanceLock() = default;
  void Serve();

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::string socket_path_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace webview::internal
