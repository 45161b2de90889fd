// A fake Android emulator for tests: it speaks the device side of the ADB
// transport protocol over TCP on 127.0.0.1 (CNXN without authentication,
// then OPEN/OKAY/WRTE/CLSE streams with one WRTE in flight), so the real ADB
// server reaches it with "host:connect:127.0.0.1:PORT" exactly as it reaches
// an emulator. It runs "exec:" and "shell:" services: every command line is
// recorded and answered from a script (a PNG for "screencap -p", text for
// "dumpsys", ...), and it can be told to be slow, to hang, to freeze
// altogether (answer nothing, keep the link), to refuse authorisation,
// never to finish its handshake, or to drop the link.
//
// It never listens on 5555-5585: the ADB server probes those ports as local
// emulators on its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace fakes {

class FakeEmulator {
 public:
  enum class Handshake {
    kOnline,        // answers the host's CNXN at once: the device is online
    kNeverConnect,  // accepts the link and never answers: the device stays offline
    kUnauthorized,  // asks for authorisation and refuses every key
  };

  struct Options {
    Handshake handshake = Handshake::kOnline;
    // The largest payload the fake takes and sends, announced in its CNXN.
    uint32_t max_data = 4096;
  };

  static base::Result<std::unique_ptr<FakeEmulator>> Start(Options options);
  static base::Result<std::unique_ptr<FakeEmulator>> Start() { return Start(Options{}); }
  ~FakeEmulator();
  FakeEmulator(const FakeEmulator&) = delete;
  FakeEmulator& operator=(const FakeEmulator&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:PORT", the serial the ADB server gives the fake.
  std::string Serial() const;

  // The output of every command line that starts with `prefix` (the longest
  // matching prefix wins); commands without one print nothing.
  void SetOutput(std::string prefix, std::string output);
  // The output of "screencap" ("screencap -p", or as the adb program
  // quotes it, "screencap '-p'").
  void SetScreenshot(std::string png) { SetOutput("screencap", std::move(png)); }
  // A wait before each command's output.
  void SetDelay(std::chrono::milliseconds delay);
  // Commands started from now on are recorded and never answered, until
  // the fake drops its link or stops.
  void SetHang(bool hang);
  // Freezes the fake as a paused virtual machine: from now on nothing is
  // answered at all (no stream opened or closed, no output sent, no packet
  // acknowledged), while every link stays open until the ADB server closes
  // it or the fake drops.
  void Freeze();
  // Freezes the fake as the first command that starts with `prefix` begins
  // (the command is recorded, never answered).
  void FreezeOn(std::string prefix);
  bool Frozen() const { return frozen_.load(); }

  // Closes every link to the ADB server and the listener: the emulator is gone.
  void Drop();

  // Every command line run so far ("exec:" and "shell:" alike), in order.
  std::vector<std::string> Commands() const;
  void ClearCommands();
  // Streams opened so far, services included ("exec:input tap 1 2").
  std::vector<std::string> Services() const;
  // Waits until `count` commands have been recorded; false on time-out.
  bool WaitForCommands(size_t count, std::chrono::milliseconds timeout) const;
  // How many links the ADB server has opened so far.
  int LinkCount() const;

 private:
  struct Link;
  explicit FakeEmulator(Options options) : options_(options) {}
  void AcceptLoop();
  void Serve(std::shared_ptr<Link> link);
  void RunStream(std::shared_ptr<Link> link, uint32_t local_id, uint32_t remote_id, std::string service);
  std::string OutputFor(const std::string& command) const;
  // Sleeps unless the fake stops or drops first; false then.
  bool SleepFor(std::chrono::milliseconds delay) const;

  Options options_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread accept_thread_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool dropped_ = false;
  bool hang_ = false;
  std::atomic<bool> frozen_{false};
  std::string freeze_on_;  // empty: no command freezes the fake
  std::chrono::milliseconds delay_{0};
  std::map<std::string, std::string> outputs_;
  std::vector<std::string> commands_;
  std::vector<std::string> services_;
  std::vector<std::shared_ptr<Link>> links_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Joins the workers that have finished and starts `body` on a new one;
  // with mu_ held.
  void SpawnLocked(std::function<void()> body);
  std::vector<Worker> workers_;
  int link_count_ = 0;
};

}  // namespace fakes
