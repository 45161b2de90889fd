// Child programs. Started with posix_spawn from an explicit argument list,
// never through a shell, so no argument is ever interpreted. Every descriptor
// we open is close-on-exec and the child is left only its three standard
// streams. A command bound to a Context is killed when the context ends, and
// every child is reaped: by Wait, or by a process-wide reaper thread for
// detached children and for commands dropped without Wait.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace base {

// Where one standard stream of a child goes. Unset streams are the null
// device.
class ProcessStream {
 public:
  enum class Kind {
    kNull,          // "/dev/null"
    kInherit,       // this process's own stream of the same number
    kFd,            // a descriptor of the caller's
    kCapture,       // standard output / error collected into a string
    kString,        // standard input fed from a string, then end of file
    kSameAsStdout,  // standard error joins standard output (one buffer when captured)
  };

  ProcessStream() = default;
  static ProcessStream Null() { return ProcessStream(Kind::kNull); }
  static ProcessStream Inherit() { return ProcessStream(Kind::kInherit); }
  // Borrows `fd`: it must stay open until Start returns; it is not closed.
  static ProcessStream Fd(int fd);
  // Takes `fd` over: it is closed when the last command or stream holding
  // it is gone (one handle may serve several streams).
  static ProcessStream AdoptFd(int fd);
  static ProcessStream Capture() { return ProcessStream(Kind::kCapture); }
  static ProcessStream FromString(std::string data);
  static ProcessStream SameAsStdout() { return ProcessStream(Kind::kSameAsStdout); }

  Kind kind() const { return kind_; }
  // The descriptor of kFd, else -1.
  int fd() const;
  const std::string& data() const { return data_; }

 private:
  struct OwnedFd;
  explicit ProcessStream(Kind kind) : kind_(kind) {}

  Kind kind_ = Kind::kNull;
  int borrowed_fd_ = -1;
  std::shared_ptr<const OwnedFd> owned_;
  std::string data_;
};

// How a waited-for child ended.
struct ProcessResult {
  // The code of a normal exit; -1 when a signal ended the child.
  int exit_code = -1;
  // The signal that ended the child; 0 after a normal exit.
  int signal = 0;
  // Kill() or the end of the context signalled the child before it was
  // reaped (it may have ended on its own just before).
  bool killed = false;
  // The context's error when the context's end killed the child.
  OptionalError context_err;
  // Captured standard output (with the error output when joined).
  std::string output;
  // Captured standard error.
  std::string error_output;

  bool Success() const { return signal == 0 && exit_code == 0; }
  // "exit status 2", "signal: killed"; nothing after success.
  OptionalError ExitError() const;
};

// One child program. Configure, then Start and Wait (or Run), or
// StartDetached. Start, Wait and the setters belong to one owner thread;
// Started, Pid and Kill may be called from any thread. A moved-from command
// may only be destroyed or assigned to.
class Command {
 public:
  // `path` is the program (argv[0]); `args` follow it. Not bound to any
  // context.
  Command(std::string path, std::vector<std::string> args);
  // Bound to `ctx`: when it ends before the child exits, the child is killed
  // (its whole process group when it was started in its own); when it has
  // ended before Start, the child is never started.
  Command(Context ctx, std::string path, std::vector<std::string> args);
  // A child that was started and not waited for is killed, and reaped by
  // the reaper thread; its output is discarded.
  ~Command();
  Command(Command&& other) noexcept;
  Command& operator=(Command&& other) noexcept;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Looks a `path` without "/" up on PATH (posix_spawnp); off by default.
  Command& SetSearchPath(bool on);
  // Adds or overrides one variable of the inherited environment.
  Command& SetEnv(std::string name, std::string value);
  // The child's current folder; this process's by default.
  Command& SetDir(std::string dir);
  Command& SetStdin(ProcessStream stream);
  Command& SetStdout(ProcessStream stream);
  Command& SetStderr(ProcessStream stream);
  // Starts the child as the leader of a new process group.
  Command& SetNewProcessGroup(bool on);
  // Starts the child in a new session (and so a new process group), apart
  // from this process's terminal; takes precedence over SetNewProcessGroup.
  Command& SetNewSession(bool on);
  // Linux has no console window to hide; the flag records the caller's
  // intent so that callers read the same on every platform.
  Command& SetHideWindow(bool on);

  const std::string& Path() const;
  const std::vector<std::string>& Args() const;
  bool HideWindow() const;
  const ProcessStream& Stdin() const;
  const ProcessStream& Stdout() const;
  const ProcessStream& Stderr() const;

  // Starts the child. Fails with the context's own error when the context
  // has ended, and with "failed to start '<path>': <reason>" otherwise.
  Status Start();
  // Waits for the child to end and reaps it, then collects what it wrote.
  // After the child has ended, output still held open by its own children
  // is read until it ends, or until the context ends or Kill is called. A
  // non-zero exit is not an error here; see ProcessResult::ExitError.
  Result<ProcessResult> Wait();
  // Start, then Wait.
  Result<ProcessResult> Run();
  // Runs with standard output captured and returns it; a non-zero exit or a
  // signal is the error ("exit status 1").
  Result<std::string> Output();
  // As Output, with standard error in the same buffer.
  Result<std::string> CombinedOutput();
  // Starts a child that nothing waits for and no context ends (the context
  // is only checked before the start); the reaper thread reaps it. Its
  // streams cannot be captured.
  Status StartDetached();

  bool Started() const;
  // The child's process id once started, else 0.
  pid_t Pid() const;
  // Sends SIGKILL to the child (its process group when it has its own).
  // Fails when it was not started, has already been reaped, or is detached.
  Status Kill();

  struct State;

 private:
  Status StartChild(bool detached);
  std::unique_ptr<State> state_;
};

}  // namespace base
