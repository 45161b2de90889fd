#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/pipe_pump.h"

extern char** environ;

namespace base {

namespace {

constexpr char kNullDevice[] = "/dev/null";
// How often the reaper looks for ended children while it has some.
constexpr auto kReaperInterval = std::chrono::milliseconds(50);

// Reaps the children that nobody waits for: detached ones and those whose
// command was dropped without Wait. It waits only for the pids it was given,
// never for any child, so Wait elsewhere keeps working. Never destroyed: it
// may outlive main's statics.
class Reaper {
 public:
  static Reaper& Get() {
    static Reaper* reaper = new Reaper();
    return *reaper;
  }

  void Adopt(pid_t pid) {
    std::lock_guard lock(mu_);
    pids_.push_back(pid);
    if (!thread_started_) {
      thread_started_ = true;
      std::thread([this] { Loop(); }).detach();
    }
    cv_.notify_one();
  }

 private:
  void Loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return !pids_.empty(); });
      std::erase_if(pids_, [](pid_t pid) {
        int r;
        do {
          r = ::waitpid(pid, nullptr, WNOHANG);
        } while (r < 0 && errno == EINTR);
        return r != 0;  // reaped, or no longer ours to reap
      });
      if (!pids_.empty()) cv_.wait_for(lock, kReaperInterval);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<pid_t> pids_;
  bool thread_started_ = false;
};

// Closes on every way out of Start whatever is still held.
struct FdList {
  std::vector<int> fds;
  int Add(int fd) {
    fds.push_back(fd);
    return fd;
  }
  ~FdList() {
    for (int& fd : fds) CloseFd(fd);
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

// A descriptor the child gets copied onto 0, 1 or 2 must not be one of them
// itself: an earlier copy would overwrite it (only when our own standard
// streams are closed does open or pipe return one).
int AboveStdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  ::close(fd);
  errno = err;
  return moved;
}

std::vector<std::string> BuildEnv(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; e++) env.emplace_back(*e);
  for (const auto& [name, value] : overrides) {
    std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
    env.push_back(prefix + value);
  }
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// ---- ProcessStream ----

struct ProcessStream::OwnedFd {
  int fd;
  explicit OwnedFd(int f) : fd(f) {}
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

ProcessStream ProcessStream::Fd(int fd) {
  ProcessStream s(Kind::kFd);
  s.borrowed_fd_ = fd;
  return s;
}

ProcessStream ProcessStream::AdoptFd(int fd) {
  ProcessStream s(Kind::kFd);
  s.owned_ = std::make_shared<const OwnedFd>(fd);
  return s;
}

ProcessStream ProcessStream::FromString(std::string data) {
  ProcessStream s(Kind::kString);
  s.data_ = std::move(data);
  return s;
}

int ProcessStream::fd() const {
  if (kind_ != Kind::kFd) return -1;
  return owned_ ? owned_->fd : borrowed_fd_;
}

// ---- ProcessResult ----

OptionalError ProcessResult::ExitError() const {
  if (signal != 0) {
    const char* descr = sigdescr_np(signal);
    if (descr == nullptr) return Errorf("signal: {}", signal);
    return Errorf("signal: {}", LowerAscii(descr));
  }
  if (exit_code != 0) return Errorf("exit status {}", exit_code);
  return std::nullopt;
}

// ---- Command ----

struct Command::State {
  Context ctx;
  std::string path;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::string> dir;
  std::array<ProcessStream, 3> streams;
  bool search_path = false;
  bool new_group = false;
  bool new_session = false;
  bool hide_window = false;

  // Guards the child's life: a pid is signalled only while unreaped, so a
  // reused pid is never hit.
  mutable std::mutex mu;
  bool started = false;
  bool detached = false;
  bool waited = false;
  bool reaped = false;
  bool own_group = false;
  pid_t pid = 0;
  bool kill_sent = false;
  OptionalError context_err;

  std::unique_ptr<PipePump> io;
  CancelRegistration on_cancel;

  // Sends SIGKILL unless the child is reaped; once it is, stops waiting for
  // pipes its own children hold.
  Status KillLocked(const Error* ctx_err) {
    if (!started) return Fail(Errorf("failed to kill '{}': not started", path));
    if (detached) return Fail(Errorf("failed to kill '{}': started detached", path));
    if (reaped) {
      if (io) io->Abandon();
      return Fail(Errorf("failed to kill '{}': process already finished", path));
    }
    if (::kill(own_group ? -pid : pid, SIGKILL) != 0) {
      return Fail(Errorf("failed to kill '{}': {}", path, ErrnoText(errno)));
    }
    if (!kill_sent && ctx_err != nullptr) context_err = *ctx_err;
    kill_sent = true;
    return Ok();
  }

  void OnContextEnd() {
    OptionalError err = ctx.Err();
    std::lock_guard lock(mu);
    (void)KillLocked(err ? &*err : nullptr);
  }
};

Command::Command(std::string path, std::vector<std::string> args)
    : Command(Context::Background(), std::move(path), std::move(args)) {}

Command::Command(Context ctx, std::string path, std::vector<std::string> args) : state_(std::make_unique<State>()) {
  state_->ctx = std::move(ctx);
  state_->path = std::move(path);
  state_->args = std::move(args);
}

Command::~Command() {
  if (!state_) return;
  State& s = *state_;
  // Without the lock: a running callback takes it.
  s.on_cancel.Stop();
  bool hand_over = false;
  {
    std::lock_guard lock(s.mu);
    if (s.started && !s.detached && !s.reaped) {
      (void)s.KillLocked(nullptr);
      s.reaped = true;  // from here on the reaper's
      hand_over = true;
    }
  }
  if (s.io) s.io->Abandon();
  s.io.reset();
  if (hand_over) Reaper::Get().Adopt(s.pid);
}

Command::Command(Command&& other) noexcept = default;

Command& Command::operator=(Command&& other) noexcept {
  if (this == &other) return *this;
  Command dropped(std::move(*this));
  state_ = std::move(other.state_);
  return *this;
}

Command& Command::SetSearchPath(bool on) {
  state_->search_path = on;
  return *this;
}

Command& Command::SetEnv(std::string name, std::string value) {
  state_->env.emplace_back(std::move(name), std::move(value));
  return *this;
}

Command& Command::SetDir(std::string dir) {
  state_->dir = std::move(dir);
  return *this;
}

Command& Command::SetStdin(ProcessStream stream) {
  state_->streams[0] = std::move(stream);
  return *this;
}

Command& Command::SetStdout(ProcessStream stream) {
  state_->streams[1] = std::move(stream);
  return *this;
}

Command& Command::SetStderr(ProcessStream stream) {
  state_->streams[2] = std::move(stream);
  return *this;
}

Command& Command::SetNewProcessGroup(bool on) {
  state_->new_group = on;
  return *this;
}

Command& Command::SetNewSession(bool on) {
  state_->new_session = on;
  return *this;
}

Command& Command::SetHideWindow(bool on) {
  state_->hide_window = on;
  return *this;
}

const std::string& Command::Path() const { return state_->path; }
const std::vector<std::string>& Command::Args() const { return state_->args; }
bool Command::HideWindow() const { return state_->hide_window; }
const ProcessStream& Command::Stdin() const { return state_->streams[0]; }
const ProcessStream& Command::Stdout() const { return state_->streams[1]; }
const ProcessStream& Command::Stderr() const { return state_->streams[2]; }

bool Command::Started() const {
  std::lock_guard lock(state_->mu);
  return state_->started;
}

pid_t Command::Pid() const {
  std::lock_guard lock(state_->mu);
  return state_->pid;
}

Status Command::Kill() {
  std::lock_guard lock(state_->mu);
  return state_->KillLocked(nullptr);
}

Status Command::Start() { return StartChild(false); }

Status Command::StartDetached() { return StartChild(true); }

Status Command::StartChild(bool detached) {
  State& s = *state_;
  using Kind = ProcessStream::Kind;
  auto fail = [&](const std::string& reason) { return Fail(Errorf("failed to start '{}': {}", s.path, reason)); };
  auto fail_errno = [&](const char* what) { return fail(fmt::format("{}: {}", what, ErrnoText(errno))); };

  if (Started()) return fail("already started");
  if (auto err = s.ctx.Err()) return Fail(*err);
  Kind in = s.streams[0].kind(), out = s.streams[1].kind(), err = s.streams[2].kind();
  if (in == Kind::kCapture) return fail("standard input cannot be captured");
  if (out == Kind::kString || err == Kind::kString) return fail("only standard input can be fed from a string");
  if (in == Kind::kSameAsStdout || out == Kind::kSameAsStdout) {
    return fail("only standard error can join standard output");
  }
  if (detached && std::any_of(s.streams.begin(), s.streams.end(), [](const ProcessStream& st) {
        return st.kind() == Kind::kCapture || st.kind() == Kind::kString;
      })) {
    return fail("the streams of a detached child cannot be captured or fed");
  }

  FdList child_ends;  // closed here once the child has its copies
  FdList our_ends;    // handed to the pipe thread
  SpawnActions fa;
  int null_fd = -1;
  int in_fd = -1, out_fd = -1, err_fd = -1;
  for (int target = 0; target < 3; target++) {
    const ProcessStream& st = s.streams[target];
    int source = -1;
    switch (st.kind()) {
      case Kind::kInherit:
        continue;
      case Kind::kSameAsStdout:
        posix_spawn_file_actions_adddup2(&fa.actions, 1, 2);
        continue;
      case Kind::kNull:
        if (null_fd < 0) {
          null_fd = AboveStdio(::open(kNullDevice, O_RDWR | O_CLOEXEC));
          if (null_fd >= 0) child_ends.Add(null_fd);
        }
        // Without a null device the child keeps our stream rather than
        // running with a closed descriptor that its next open would take.
        if (null_fd < 0) continue;
        source = null_fd;
        break;
      case Kind::kFd:
        // A copy above 2, so that streams naming each other's numbers
        // (stdout to 2, stderr to 1) do not overwrite one another.
        source = ::fcntl(st.fd(), F_DUPFD_CLOEXEC, 3);
        if (source < 0) return fail_errno("failed to duplicate descriptor");
        child_ends.Add(source);
        break;
      case Kind::kCapture:
      case Kind::kString: {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return fail_errno("failed to create pipe");
        bool input = target == 0;
        int ours = our_ends.Add(input ? p[1] : p[0]);
        source = child_ends.Add(AboveStdio(input ? p[0] : p[1]));
        if (source < 0) return fail_errno("failed to create pipe");
        ::fcntl(ours, F_SETFL, O_NONBLOCK);
        (target == 0 ? in_fd : target == 1 ? out_fd : err_fd) = ours;
        break;
      }
    }
    posix_spawn_file_actions_adddup2(&fa.actions, source, target);
  }
  std::unique_ptr<PipePump> io;
  if (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
    our_ends.fds.clear();
    io = std::make_unique<PipePump>(in_fd, s.streams[0].data(), out_fd, err_fd);
    auto prepared = io->Prepare();
    if (!prepared) return fail(prepared.error().What());
  }
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
  if (s.dir) posix_spawn_file_actions_addchdir_np(&fa.actions, s.dir->c_str());

  SpawnAttr attr;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr.attr, &none);
  // Ignored signals would otherwise stay ignored across exec (SIGPIPE in
  // particular); the child starts with every signal at its default.
  posix_spawnattr_setsigdefault(&attr.attr, &all);
  bool own_group = s.new_session || s.new_group;
  if (s.new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (s.new_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr.attr, 0);
  }
  posix_spawnattr_setflags(&attr.attr, flags);

  std::vector<std::string> argv_texts;
  argv_texts.reserve(s.args.size() + 1);
  argv_texts.push_back(s.path);
  argv_texts.insert(argv_texts.end(), s.args.begin(), s.args.end());
  std::vector<std::string> env_texts = BuildEnv(s.env);
  std::vector<char*> argv = CStrings(argv_texts);
  std::vector<char*> envp = CStrings(env_texts);

  pid_t pid = 0;
  bool search = s.search_path && s.path.find('/') == std::string::npos;
  int rc = search ? ::posix_spawnp(&pid, s.path.c_str(), &fa.actions, &attr.attr, argv.data(), envp.data())
                  : ::posix_spawn(&pid, s.path.c_str(), &fa.actions, &attr.attr, argv.data(), envp.data());
  if (rc != 0) return fail(ErrnoText(rc));

  if (io) io->Run();
  {
    std::lock_guard lock(s.mu);
    s.started = true;
    s.detached = detached;
    s.own_group = own_group;
    s.pid = pid;
    s.io = std::move(io);
    if (detached) s.reaped = true;  // from here on the reaper's
  }
  if (detached) {
    Reaper::Get().Adopt(pid);
    return Ok();
  }
  // After the start: a context that ended meanwhile kills the child at once.
  s.on_cancel = s.ctx.OnCancel([state = state_.get()] { state->OnContextEnd(); });
  return Ok();
}

Result<ProcessResult> Command::Wait() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mu);
    if (!s.started) return Fail(Errorf("failed to wait for '{}': not started", s.path));
    if (s.detached) return Fail(Errorf("failed to wait for '{}': started detached", s.path));
    if (s.waited) return Fail(Errorf("failed to wait for '{}': already waited for", s.path));
    s.waited = true;
  }
  // Wait without reaping, so that Kill, under the lock, never signals a pid
  // that has been freed for reuse.
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    Error err = Errorf("failed to wait for '{}': {}", s.path, ErrnoText(errno));
    s.on_cancel.Stop();
    std::lock_guard lock(s.mu);
    s.reaped = true;  // gone from our reach; never signal it again
    if (s.io) s.io->Abandon();
    return Fail(std::move(err));
  }

  ProcessResult result;
  {
    std::lock_guard lock(s.mu);
    int status = 0;
    do {
      r = ::waitpid(s.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    s.reaped = true;
    if (r != s.pid) {
      // Someone else reaped it (only possible with SIGCHLD ignored); what
      // waitid saw still tells how it ended.
      status = info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0) : W_EXITCODE(0, info.si_status);
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // After a kill, output held open by the child's own children is not
    // waited for.
    if (s.kill_sent && s.io) s.io->Abandon();
  }
  if (s.io) s.io->Join();
  // The callback may still abandon the pipes until here.
  s.on_cancel.Stop();
  std::lock_guard lock(s.mu);
  result.killed = s.kill_sent;
  result.context_err = s.context_err;
  if (s.io) {
    result.output = s.io->TakeOut();
    result.error_output = s.io->TakeErr();
  }
  return result;
}

Result<ProcessResult> Command::Run() {
  auto started = Start();
  if (!started) return Fail(started.error());
  return Wait();
}

Result<std::string> Command::Output() {
  SetStdout(ProcessStream::Capture());
  auto result = Run();
  if (!result) return Fail(result.error());
  if (auto err = result->ExitError()) return Fail(*err);
  return std::move(result->output);
}

Result<std::string> Command::CombinedOutput() {
  SetStderr(ProcessStream::SameAsStdout());
  return Output();
}

}  // namespace base
