// fake-emulator-host [--count N] [--screen PNG]: fake emulators behind a
// private ADB server, for the UI's browser tests. The tests run it under the
// name "LdVBoxHeadless" (a link or copy of this program), so the workbench's
// emulator scan finds it as an LD Player process and reports every port it
// holds on 127.0.0.1: exactly the fake emulators' ports.
//
// It prints one line
//   emulators: {"adbPort": P, "ports": [p1, ...]}
// and then answers one line per request read from standard input:
//   screen I PNG   the emulator I's screenshot becomes the file PNG  -> "ok"
//   commands I     the command lines emulator I has run, as JSON    -> "commands: [...]"
//   clear I        forgets them                                     -> "ok"
// Anything else is answered "error: ...". It ends, stopping the emulators and
// the ADB server, at the end of its input or on SIGTERM or SIGINT.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "fake-emulator-host: %s\n", what.c_str());
  return 1;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !out.empty();
}

// A plain grey 1280x720 screen, for tests that do not care what is shown.
std::string GreyScreen() {
  cv::Mat grey(720, 1280, CV_8UC3, cv::Scalar(128, 128, 128));
  std::vector<uchar> png;
  cv::imencode(".png", grey, png);
  return std::string(png.begin(), png.end());
}

std::atomic<bool> g_stop{false};

// One line of standard input, or false at its end or once a stop signal came.
bool NextLine(std::string& line) {
  line.clear();
  while (!g_stop.load()) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line.push_back(c);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 1;
  std::string screen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--count" && i + 1 < argc) {
      count = std::atoi(argv[++i]);
    } else if (arg == "--screen" && i + 1 < argc) {
      if (!ReadFile(argv[++i], screen)) return Fail(std::string("cannot read ") + argv[i]);
    } else {
      return Fail("usage: fake-emulator-host [--count N] [--screen PNG]");
    }
  }
  if (count < 1 || count > 64) return Fail("--count must be 1 to 64");
  if (screen.empty()) screen = GreyScreen();

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::thread([stop] {
    int sig = 0;
    sigwait(&stop, &sig);
    g_stop.store(true);
  }).detach();

  auto adb = fakes::AdbServer::Create();
  if (!adb) return Fail(adb.error().What());
  std::vector<std::unique_ptr<fakes::FakeEmulator>> emulators;
  nlohmann::json ports = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    auto emulator = fakes::FakeEmulator::Start();
    if (!emulator) return Fail(emulator.error().What());
    (*emulator)->SetScreenshot(screen);
    ports.push_back((*emulator)->Port());
    emulators.push_back(std::move(*emulator));
  }
  const nlohmann::json ready = {{"adbPort", (*adb)->Port()}, {"ports", ports}};
  std::printf("emulators: %s\n", ready.dump().c_str());
  std::fflush(stdout);

  std::string line;
  while (NextLine(line)) {
    std::istringstream words(line);
    std::string verb;
    size_t index = 0;
    words >> verb >> index;
    std::string answer;
    if (!words || index >= emulators.size()) {
      answer = "error: expected a request and an emulator number below " + std::to_string(emulators.size());
    } else if (verb == "screen") {
      std::string path;
      std::string png;
      words >> path;
      if (ReadFile(path, png)) {
        emulators[index]->SetScreenshot(png);
        answer = "ok";
      } else {
        answer = "error: cannot read " + path;
      }
    } else if (verb == "commands") {
      answer = "commands: " + nlohmann::json(emulators[index]->Commands()).dump();
    } else if (verb == "clear") {
      emulators[index]->ClearCommands();
      answer = "ok";
    } else {
      answer = "error: unknown request " + verb;
    }
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
  }
  return 0;
}
