// scoutlet-ui-peers SCOUTLET: what the UI's browser tests run in place of
// Scoutlet alone. Starts a private ADB server with a fake emulator that
// serves testdata/screen_12345.png, two processes named "HD-Player"
// listening in the Bluestacks port range (for the scan), the stand-in server
// with a signed-in account, and then Scoutlet itself over the loopback
// transport with a launch token for all of them. It prints one line
// "peers: {json}" (the fake emulator's port, the scanned ports, the
// stand-in's address, CA file and access token) before Scoutlet's own
// address line, and ends Scoutlet and every peer on SIGTERM or SIGINT.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/process.h"
#include "base/testing/env.h"
#include "base/testing/files.h"
#include "pkg/launchtoken/token.h"
#include "standin/testing/harness.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "scoutlet-ui-peers: %s\n", what.c_str());
  return 1;
}

// A copy of python3 named like the Bluestacks player, listening on
// 127.0.0.1 at a free port from `from`; answers the port.
int StartListener(const std::string& dir, int from, std::vector<base::Command>& children) {
  const std::string program = dir + "/HD-Player";
  if (!std::filesystem::exists(program)) {
    std::filesystem::copy_file("/usr/bin/python3", program);
    ::chmod(program.c_str(), 0755);
  }
  const std::string ready = fmt::format("{}/ready-{}", dir, from);
  const std::string script = fmt::format(R"(
import os, socket, time
a = socket.socket()
for p in range({1}, 8500):
    try:
        a.bind(("127.0.0.1", p)); break
    except OSError: pass
a.listen(1)
open("{0}.tmp", "w").write("%d" % a.getsockname()[1])
os.rename("{0}.tmp", "{0}")
parent = os.getppid()
while os.getppid() == parent: time.sleep(0.5)
)",
                                         ready, from);
  base::Command child(program, {"-c", script});
  if (!child.Start()) return 0;
  children.push_back(std::move(child));
  for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int port = 0;
  std::ifstream(ready) >> port;
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: scoutlet-ui-peers SCOUTLET");
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  base::testing::TempDir dir;
  auto adb = fakes::AdbServer::Create();
  if (!adb) return Fail(adb.error().What());
  auto emulator = fakes::FakeEmulator::Start();
  if (!emulator) return Fail(emulator.error().What());
  const std::string png = base::testing::ReadFile(std::string(SCOUTLET_TESTDATA) + "/screen_12345.png");
  if (png.size() < 1000) return Fail("no test screenshot");
  (*emulator)->SetScreenshot(png);

  std::vector<base::Command> listeners;
  const int first = StartListener(dir.path(), 7300, listeners);
  const int second = first ? StartListener(dir.path(), first + 1, listeners) : 0;
  if (!first || !second) return Fail("the HD-Player listeners did not start");

  standin::testing::Harness standin(dir.path() + "/standin");
  const standin::testing::Account account = standin.SignUp("inspector-ui@example.com");
  if (account.access_token.empty()) return Fail("the stand-in account could not sign in");
  standin::Server& server = standin.server();

  launchtoken::LaunchConfig config{fakes::kAdbProgram,    "/usr/bin/tesseract", account.access_token,
                                   account.refresh_token, server.Url(),         server.IdentityHost(),
                                   server.ClientId()};
  auto token = launchtoken::SealLaunchConfig(config, launchtoken::BuildKey());
  if (!token) return Fail(token.error().What());

  const nlohmann::json peers = {{"emulatorPort", (*emulator)->Port()},
                                {"scanPorts", {first, second}},
                                {"standin", server.Url()},
                                {"caFile", server.CaFile()},
                                {"accessToken", account.access_token}};
  std::printf("peers: %s\n", peers.dump().c_str());
  std::fflush(stdout);

  const std::string run = dir.path() + "/run";
  std::filesystem::create_directories(run);
  ::chmod(run.c_str(), 0700);
  base::Command scoutlet(argv[1], {"--config-token", "-"});
  scoutlet.SetEnv("SCOUTLET_LOOPBACK", "1")
      .SetEnv("SCOUTLET_DEV", "")
      .SetEnv("XDG_RUNTIME_DIR", run)
      .SetEnv("ANDROID_ADB_SERVER_PORT", std::to_string((*adb)->Port()))
      .SetEnv("HOME", (*adb)->Home())
      .SetEnv(base::kCaFileVariable, server.CaFile())
      .SetStdin(base::ProcessStream::FromString(*token))
      .SetStdout(base::ProcessStream::Inherit())
      .SetStderr(base::ProcessStream::Inherit());
  if (auto st = scoutlet.Start(); !st) return Fail(st.error().What());

  int code = 0;
  int sig = 0;
  sigwait(&stop, &sig);
  ::kill(scoutlet.Pid(), SIGTERM);
  auto ended = scoutlet.Wait();
  if (!ended || !ended->Success()) code = 1;
  for (auto& l : listeners) {
    (void)l.Kill();
    (void)l.Wait();
  }
  return code;
}
