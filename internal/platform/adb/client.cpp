#include "internal/platform/adb/client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "internal/platform/adb/command_line.h"
#include "internal/utils/process.h"

namespace platform::adb {

namespace {

// Hands out one turn at a time; a waiter gives up when its context ends.
class Turn {
 public:
  base::Status Take(const base::Context& ctx) {
    // Registered before the lock is taken: an ended context runs the
    // callback at once, on this thread.
    base::CancelRegistration wake = ctx.OnCancel([this] {
      {
        std::lock_guard<std::mutex> lock(mu_);
      }
      free_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mu_);
    free_.wait(lock, [&] { return !busy_ || ctx.Done(); });
    if (busy_ || ctx.Done()) {
      lock.unlock();
      return base::Fail(*ctx.Err());
    }
    busy_ = true;
    return base::Ok();
  }

  void Give() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      busy_ = false;
    }
    free_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable free_;
  bool busy_ = false;
};

// Never destroyed: runs may outlive main.
Turn& HostRequestTurn() {
  static Turn* turn = new Turn();
  return *turn;
}

// Serialises restarts, so that runs that find the server gone at the same
// moment start it once between them.
std::mutex& RestartMu() {
  static std::mutex* mu = new std::mutex();
  return *mu;
}

}  // namespace

base::Result<Client> Client::New(std::string adb_path, uint16_t server_port) {
  struct stat st{};
  if (adb_path.empty() || ::stat(adb_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::access(adb_path.c_str(), X_OK) != 0) {
    return base::Fail(base::Errorf("invalid adb executable: {}", adb_path));
  }
  return Client(std::move(adb_path), server_port);
}

base::Status Client::StartServer(const base::Context& ctx) const {
  auto command = internal::utils::ExecuteProcessNoWindowWithCtx(
      ctx, adb_path_, {"-L", fmt::format("tcp:{}:{}", kServerHost, server_port_), "start-server"});
  command.SetStdout(base::ProcessStream::Capture()).SetStderr(base::ProcessStream::SameAsStdout());
  auto result = command.Run();
  if (!result) return base::Fail(base::Errorf("error starting server: {}\noutput:\n", result.error().What()));
  if (auto err = result->ExitError()) {
    return base::Fail(base::Errorf("error starting server: {}\noutput:\n{}", err->What(), result->output));
  }
  return base::Ok();
}

base::Result<HostConnection> Client::Dial(const base::Context& ctx) const {
  bool refused = false;
  auto conn = HostConnection::Dial(ctx, kServerHost, server_port_, &refused);
  if (conn || !refused) return conn;
  {
    std::lock_guard<std::mutex> lock(RestartMu());
    // Another request may have started it while this one waited.
    auto again = HostConnection::Dial(ctx, kServerHost, server_port_, &refused);
    if (again || !refused) return again;
    if (auto started = StartServer(ctx); !started) {
      return base::Fail(base::Errorf("{}; starting it again failed: {}", conn.error().What(), started.error().What()));
    }
  }
  return HostConnection::Dial(ctx, kServerHost, server_port_);
}

base::Result<std::string> Client::Query(const base::Context& ctx, std::string_view request) const {
  auto conn = Dial(ctx);
  if (!conn) return base::Fail(conn.error());
  if (auto s = conn->Request(request); !s) return base::Fail(s.error());
  return conn->ReadText();
}

base::Status Client::Connect(const base::Context& ctx, std::string_view host, uint16_t port) const {
  if (auto turn = HostRequestTurn().Take(ctx); !turn) return turn;
  auto answer = Query(ctx, fmt::format("host:connect:{}:{}", host, port));
  HostRequestTurn().Give();
  if (!answer) return base::Fail(answer.error());
  return base::Ok();
}

base::Status Client::Disconnect(const base::Context& ctx, std::string_view address,
                                std::optional<base::Clock::duration> request_limit) const {
  if (auto turn = HostRequestTurn().Take(ctx); !turn) return turn;
  base::Context request = request_limit ? ctx.WithTimeout(*request_limit) : ctx;
  auto answer = Query(request, fmt::format("host:disconnect:{}", address));
  if (request_limit) request.Cancel();
  HostRequestTurn().Give();
  if (!answer) return base::Fail(answer.error());
  return base::Ok();
}

base::Result<DeviceState> Client::State(const base::Context& ctx, std::string_view serial) const {
  auto conn = Dial(ctx);
  if (!conn) return base::Fail(conn.error());
  if (auto s = conn->Request(fmt::format("host-serial:{}:get-state", serial)); !s) {
    // Only a refusal by the server itself tells a state; the context's
    // end or a broken link does not.
    if (ctx.Done()) return base::Fail(s.error());
    if (auto state = StateOfRefusal(s.error().What())) return *state;
    return base::Fail(s.error());
  }
  auto answer = conn->ReadText();
  if (!answer) return base::Fail(answer.error());
  return ParseState(*answer);
}

base::Result<std::string> Client::Run(const base::Context& ctx, std::string_view serial, std::string_view command,
                                      const std::vector<std::string>& args) const {
  auto line = BuildCommandLine(command, args);
  if (!line) return base::Fail(line.error());
  auto service = ExecService(*line);
  if (!service) return base::Fail(service.error());
  auto conn = Dial(ctx);
  if (!conn) return base::Fail(conn.error());
  if (auto s = conn->Request(fmt::format("host:transport:{}", serial)); !s) return base::Fail(s.error());
  if (auto s = conn->Request(*service); !s) return base::Fail(s.error());
  return conn->ReadAll();
}

}  // namespace platform::adb
