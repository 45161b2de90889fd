#include "internal/platform/adb/client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "internal/platform/adb/command_line.h"
#include "internal/platform/adb/host_connection.h"
#include "internal/utils/process.h"

namespace platform::adb {

base::Result<Client> Client::New(std::string adb_path, uint16_t server_port) {
  struct stat st {};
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

base::Result<std::string> Client::Query(const base::Context& ctx, std::string_view request) const {
  auto conn = HostConnection::Dial(ctx, kServerHost, server_port_);
  if (!conn) return base::Fail(conn.error());
  if (auto s = conn->Request(request); !s) return base::Fail(s.error());
  return conn->ReadText();
}

base::Status Client::Connect(const base::Context& ctx, std::string_view host, uint16_t port) const {
  auto answer = Query(ctx, fmt::format("host:connect:{}:{}", host, port));
  if (!answer) return base::Fail(answer.error());
  return base::Ok();
}

base::Status Client::Disconnect(const base::Context& ctx, std::string_view address) const {
  auto answer = Query(ctx, fmt::format("host:disconnect:{}", address));
  if (!answer) return base::Fail(answer.error());
  return base::Ok();
}

base::Result<DeviceState> Client::State(const base::Context& ctx, std::string_view serial) const {
  auto conn = HostConnection::Dial(ctx, kServerHost, server_port_);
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
  auto conn = HostConnection::Dial(ctx, kServerHost, server_port_);
  if (!conn) return base::Fail(conn.error());
  if (auto s = conn->Request(fmt::format("host:transport:{}", serial)); !s) return base::Fail(s.error());
  if (auto s = conn->Request(*service); !s) return base::Fail(s.error());
  return conn->ReadAll();
}

}  // namespace platform::adb
