// The pipe pump of the child-process launcher (base/process.h): one thread
// that feeds a child's standard input and collects its standard output and
// error, so that a child filling one pipe never blocks while we wait on
// another. Also the two descriptor helpers the launcher shares with it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "base/error.h"

namespace base {

// The text of an errno value.
std::string ErrnoText(int err);
// Closes `fd` when it is open and marks it closed (-1).
void CloseFd(int& fd);

class PipePump {
 public:
  // Each descriptor is our end of a pipe, or -1; they become ours.
  PipePump(int in_fd, std::string in_data, int out_fd, int err_fd);
  ~PipePump();
  PipePump(const PipePump&) = delete;
  PipePump& operator=(const PipePump&) = delete;

  // Before the child starts, so that a child whose output cannot be read
  // is never started.
  Status Prepare();
  // Starts the pump's thread.
  void Run();
  // Reads what the pipes hold now, then stops without waiting for their end.
  void Abandon();
  void Join();

  // After Join.
  std::string TakeOut() { return std::move(out_); }
  std::string TakeErr() { return std::move(err_); }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  using Buffer = std::array<char, kChunk>;

  void Loop();
  void WriteSome();
  // One read per wake-up, so that neither pipe starves the other.
  static void ReadSome(int& fd, std::string& sink, Buffer& buf);
  static void Drain(int& fd, std::string& sink, Buffer& buf);

  int in_fd_;
  std::string in_data_;
  size_t in_offset_ = 0;
  int out_fd_;
  int err_fd_;
  std::string out_;
  std::string err_;
  int wake_fd_ = -1;
  std::atomic<bool> abandon_{false};
  std::thread thread_;
};

}  // namespace base
