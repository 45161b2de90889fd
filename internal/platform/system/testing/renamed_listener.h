// A real process with an emulator's program name for the port-scan tests:
// a copy of python3 under that name (the process table names a process by
// its executable, so renaming argv[0] would not do), listening on 127.0.0.1
// at a free port of a range and on 0.0.0.0 at a free port above it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "base/process.h"
#include "base/testing/env.h"

namespace platform::system::testing {

class RenamedListener {
 public:
  // Listens on 127.0.0.1 at the first free port in [first, last] and on
  // 0.0.0.0 at a port the system picks. Empty on failure.
  static std::unique_ptr<RenamedListener> Start(const std::string& name, uint32_t first, uint32_t last) {
    auto l = std::unique_ptr<RenamedListener>(new RenamedListener());
    const std::string program = l->dir_.path() + "/" + name;
    std::error_code ec;
    std::filesystem::copy_file("/usr/bin/python3", program, ec);
    if (ec) return nullptr;
    ::chmod(program.c_str(), 0755);
    const std::string ready = l->dir_.path() + "/ready";
    const std::string script = fmt::format(R"(
import os, socket, time
a = socket.socket(); b = socket.socket()
for p in range({1}, {2} + 1):
    try:
        a.bind(("127.0.0.1", p)); break
    except OSError: pass
a.listen(1)
b.bind(("0.0.0.0", 0)); b.listen(1)
open("{0}.tmp", "w").write("%d %d" % (a.getsockname()[1], b.getsockname()[1]))
os.rename("{0}.tmp", "{0}")
time.sleep(60)
)",
                                           ready, first, last);
    l->child_ = std::make_unique<base::Command>(program, std::vector<std::string>{"-c", script});
    if (!l->child_->Start()) return nullptr;
    for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(ready);
    if (!(in >> l->loopback_port_ >> l->any_port_)) return nullptr;
    return l;
  }

  ~RenamedListener() {
    if (child_) {
      (void)child_->Kill();
      (void)child_->Wait();
    }
  }

  uint32_t LoopbackPort() const { return loopback_port_; }
  uint32_t AnyAddressPort() const { return any_port_; }

 private:
  RenamedListener() = default;
  base::testing::TempDir dir_;
  std::unique_ptr<base::Command> child_;
  uint32_t loopback_port_ = 0;
  uint32_t any_port_ = 0;
};

}  // namespace platform::system::testing
