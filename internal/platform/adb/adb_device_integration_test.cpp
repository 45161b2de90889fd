// The ADB device against the real ADB server (a private one on a port of
// its own) and the fake emulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "base/process.h"
#include "internal/platform/adb/adb_device.h"
#include "internal/platform/adb/adb_manager.h"
#include "internal/platform/adb/command_line.h"
#include "internal/platform/adb/server_port.h"
#include "internal/platform/adb/testing/adb_env.h"
#include "internal/platform/adb/testing/shell_words.h"
#include "internal/utils/engine_logger.h"
#include "tests/fakes/adb_server.h"
#include "tests/fakes/fake_emulator.h"

namespace platform::adb {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using fakes::FakeEmulator;

// Gives each test a private ADB server, a client that has started it and a manager on top. Ports
// of fakes are collected in connected_ so that TearDown can drop them from the server whatever the
// test did. Members are destroyed in reverse order, so the manager and client go before the
// server, and the temporary directory goes last.
class ADBDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = fakes::AdbServer::Create(/*start=*/false);
    ASSERT_TRUE(server) << server.error().What();
    server_ = std::move(*server);
    auto client = Client::New(fakes::kAdbProgram, static_cast<uint16_t>(server_->Port()));
    ASSERT_TRUE(client) << client.error().What();
    client_ = *client;
    // Our own client starts the private server, as the manager's set-up does.
    auto started = client_->StartServer(ctx_);
    ASSERT_TRUE(started) << started.error().What();
    manager_.emplace(client_, internal::utils::GetLogger().With("module", "adb"));
  }

  void TearDown() override {
    // Results are ignored because a test may have disconnected the device, lost it or never
    // connected it, and the server then answers with an error.
    for (uint16_t port : connected_) (void)client_->Disconnect(ctx_, EmulatorSerial(port));
  }

  // Uses EXPECT and a null return because gtest's ASSERT macros work only in functions returning
  // void; callers assert on the pointer themselves.
  std::unique_ptr<FakeEmulator> StartFake(FakeEmulator::Options options = {}) {
    auto fake = FakeEmulator::Start(options);
    EXPECT_TRUE(fake) << fake.error().What();
    if (!fake) return nullptr;
    // Recorded before any connect is tried, so a fake whose handshake fails is still dropped in
    // TearDown.
    connected_.push_back(static_cast<uint16_t>((*fake)->Port()));
    return std::move(*fake);
  }

  std::unique_ptr<ADBDevice> Connect(const FakeEmulator& fake) {
    auto device = manager_->ConnectDevice(ctx_, static_cast<uint16_t>(fake.Port()));
    EXPECT_TRUE(device) << device.error().What();
    return device ? std::move(*device) : nullptr;
  }

  // A fake that is online and connected, with its device.
  std::pair<std::unique_ptr<FakeEmulator>, std::unique_ptr<ADBDevice>> Online() {
    auto fake = StartFake();
    if (!fake) return {};
    auto device = Connect(*fake);
    // Starts the test from an empty command list, so expected lists hold only what the test itself
    // runs.
    if (device) fake->ClearCommands();
    // The fake is returned even when connecting failed, with a null device. Tests therefore assert
    // on the device, which covers both failures.
    return {std::move(fake), std::move(device)};
  }

  testing::TempDir data_;
  // Initialised from data_.path(), so it must stay declared after data_.
  testing::ScopedEnv program_data_{"ProgramData", data_.path()};
  base::Context ctx_;
  std::unique_ptr<fakes::AdbServer> server_;
  std::optional<Client> client_;
  std::optional<ADBManager> manager_;
  std::vector<uint16_t> connected_;
};

TEST_F(ADBDeviceTest, ConnectsAnOnlineEmulator) {
  auto fake = StartFake();
  ASSERT_TRUE(fake);
  auto device = Connect(*fake);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Serial(), fake->Serial());
  EXPECT_EQ(device->Port(), fake->Port());
  EXPECT_EQ(device->GetType(), "mobile");
  EXPECT_TRUE(device->IsConnected());
  // Connecting runs nothing on the device.
  EXPECT_THAT(fake->Commands(), ElementsAre());
}

TEST_F(ADBDeviceTest, UnauthorizedEmulatorIsNotReady) {
  auto fake = StartFake({.handshake = FakeEmulator::Handshake::kUnauthorized});
  ASSERT_TRUE(fake);
  auto device = manager_->ConnectDevice(ctx_, static_cast<uint16_t>(fake->Port()));
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().What(), "device not ready, state: StateUnauthorized");
}

TEST_F(ADBDeviceTest, UnreachableEmulatorFailsAtTheStateQuery) {
  auto port = fakes::FreeAdbServerPort();  // nothing listens there
  ASSERT_TRUE(port);
  // No StartFake call registers this port, so the test does it by hand for TearDown.
  connected_.push_back(static_cast<uint16_t>(*port));
  auto device = manager_->ConnectDevice(ctx_, static_cast<uint16_t>(*port));
  ASSERT_FALSE(device);
  // The refused connection does not fail the connect step; it shows only when the state is asked
  // for and the server knows no such device.
  EXPECT_EQ(device.error().What(), fmt::format("failed to get device state: device '127.0.0.1:{}' not found", *port));
}

// The only test that pays the server's 10 s wait for a handshake.
TEST_F(ADBDeviceTest, EmulatorThatNeverAnswersIsOffline) {
  auto fake = StartFake({.handshake = FakeEmulator::Handshake::kNeverConnect});
  ASSERT_TRUE(fake);
  auto device = manager_->ConnectDevice(ctx_, static_cast<uint16_t>(fake->Port()));
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().What(), "device not ready, state: StateOffline");
}

// Runs each operation against a healthy fake and compares the recorded commands word for word,
// order included. ActivateApp is the entry with two commands, since it checks the state after the
// launch.
TEST_F(ADBDeviceTest, EveryOperationRunsItsExactCommandLine) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  // The output must contain "resumed" in some case, or the ActivateApp entry would fail after its
  // launch.
  fake->SetOutput("dumpsys", "mResumedActivity: com.example/.Main\n");
  // The bare eight-byte signature is enough, because CaptureScreen looks at nothing beyond it.
  fake->SetScreenshot(std::string("\x89PNG\r\n\x1a\n", 8));
  struct Case {
    std::string name;
    std::function<bool()> run;
    std::vector<std::string> want;
  };
  std::vector<Case> cases = {
      {"Tap", [&] { return bool(device->Tap(ctx_, 10, 20)); }, {"input tap 10 20"}},
      {"Swipe", [&] { return bool(device->Swipe(ctx_, 1, 2, 300, 400, 500)); }, {"input swipe 1 2 300 400 500"}},
      {"PressKey", [&] { return bool(device->PressKey(ctx_, 66)); }, {"input keyevent 66"}},
      {"TerminateApp", [&] { return bool(device->TerminateApp(ctx_, "com.example")); }, {"am force-stop com.example"}},
      {"GetAppState", [&] { return bool(device->GetAppState(ctx_, "com.example")); }, {"dumpsys activity com.example"}},
      {"ActivateApp",
       [&] { return bool(device->ActivateApp(ctx_, "com.example")); },
       {"monkey -p com.example -c android.intent.category.LAUNCHER 1", "dumpsys activity com.example"}},
      {"CaptureScreen", [&] { return bool(device->CaptureScreen(ctx_)); }, {"screencap -p"}},
      {"InputText", [&] { return bool(device->InputText(ctx_, "hello world")); }, {"input text 'hello world'"}},
      {"InputText quotes",
       [&] { return bool(device->InputText(ctx_, "it's; $HOME \"x\"\nnext")); },
       {"input text 'it'\\''s; $HOME \"x\"\nnext'"}},
      {"InputText empty", [&] { return bool(device->InputText(ctx_, "")); }, {"input text ''"}},
  };
  // The fake is shared by the cases, so its record is cleared before each one; otherwise a case
  // would also see the commands of those before it.
  for (const auto& c : cases) {
    fake->ClearCommands();
    EXPECT_TRUE(c.run()) << c.name;
    EXPECT_EQ(fake->Commands(), c.want) << c.name;
    // Checks the transport as well as the words: commands must go through the exec service.
    for (const auto& service : fake->Services()) EXPECT_THAT(service, StartsWith("exec:")) << c.name;
  }
}

TEST_F(ADBDeviceTest, ShellSignsInTextReachInputAsOneArgument) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  // Mixes a quote, a separator, a variable, a newline, backquotes and a backslash. Any of them
  // left unquoted would split the argument or change it in a shell.
  const std::string text = "a'b;c$d\ne `f` \\g";
  ASSERT_TRUE(device->InputText(ctx_, text));
  ASSERT_EQ(fake->Commands().size(), 1u);
  // Splits the recorded command as a shell would, so the test holds for any correct way of
  // quoting, not just the present one.
  EXPECT_THAT(testing::ShellWords(fake->Commands()[0]), ElementsAre("input", "text", text));
}

// Checks both sides of the splitting: each service string fits the server's limit, and the
// unquoted pieces joined in order give back the text, with nothing lost, doubled or cut inside a
// quote.
TEST_F(ADBDeviceTest, LongTextIsTypedBySeveralCommandsThatTogetherTypeIt) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  std::string text;
  while (text.size() < 6000) text += "Grüße, it's 100%s done; $PATH\n";
  // The loop adds whole 32-byte lines (in UTF-8) and stops at 6016, so this trims the last 16
  // bytes. The cut falls after "it's 10", between whole characters.
  text.resize(6000);
  ASSERT_TRUE(device->InputText(ctx_, text));

  auto services = fake->Services();
  ASSERT_GE(services.size(), 2u);
  std::string typed;
  for (const auto& service : services) {
    // The length counts the service prefix and the quoting, not only the typed text.
    EXPECT_LE(service.size(), kMaxServiceLength);
    // The service prefix is not part of the shell command, so it is removed before the words are
    // split.
    auto words = testing::ShellWords(service.substr(kExecService.size()));
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "input");
    EXPECT_EQ(words[1], "text");
    typed += words[2];
  }
  EXPECT_EQ(typed, text);
  // The server is still there for the next operation.
  EXPECT_TRUE(device->Tap(ctx_, 1, 1));
}

// An app name cannot be split over several commands as typed text can, so the call has to fail
// before anything is sent. The tap at the end shows that the server connection still works for
// later requests.
TEST_F(ADBDeviceTest, OverlongCommandFailsWithoutReachingTheServer) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  auto state = device->GetAppState(ctx_, std::string(5000, 'p'));
  ASSERT_FALSE(state);
  EXPECT_THAT(state.error().What(), StartsWith("failed to get app state: command too long for the ADB server: "));
  EXPECT_THAT(fake->Commands(), ElementsAre());
  EXPECT_TRUE(device->Tap(ctx_, 1, 1));
}

TEST_F(ADBDeviceTest, LargeScreenshotArrivesByteForByte) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  std::string png = "\x89PNG\r\n\x1a\n";
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(42);
  while (png.size() < 2 * 1024 * 1024) png.push_back(static_cast<char>(rng()));
  // Two MiB of random bytes contain zeros, carriage returns and newlines, so a transfer that
  // stopped at a zero or translated line ends would be noticed.
  fake->SetScreenshot(png);
  auto shot = device->CaptureScreen(ctx_);
  ASSERT_TRUE(shot) << shot.error().What();
  EXPECT_EQ(shot->size(), png.size());
  // Compared as a plain truth value, so a mismatch does not print two megabytes.
  EXPECT_TRUE(*shot == png);
}

// The launch succeeds in each case; only the dumpsys output differs, so the result depends on the
// state check alone. The error quotes the trimmed state, which is why the third case loses its
// line breaks and the empty one ends after "state ".
TEST_F(ADBDeviceTest, ActivateAppNeedsAResumedState) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  struct Case {
    std::string dumpsys;
    std::string want_error;  // empty: success
  };
  const Case cases[] = {
      {"  ACTIVITY com.example/.Main\n    mResumed=true\n", ""},
      {"xxRESUMEDxx", ""},
      {"\n  mStopped=true  \n", "app activation failed: state mStopped=true"},
      {"", "app activation failed: state "},
  };
  for (const auto& c : cases) {
    fake->SetOutput("dumpsys", c.dumpsys);
    auto s = device->ActivateApp(ctx_, "com.example");
    if (c.want_error.empty()) {
      EXPECT_TRUE(s) << c.dumpsys << ": " << s.error().What();
      continue;
    }
    ASSERT_FALSE(s) << c.dumpsys;
    EXPECT_EQ(s.error().What(), c.want_error);
  }
}

TEST_F(ADBDeviceTest, GetAppStateTrimsTheOutput) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  fake->SetOutput("dumpsys", "\n\t ACTIVITY x mResumed=true \r\n");
  EXPECT_EQ(device->GetAppState(ctx_, "x").value(), "ACTIVITY x mResumed=true");
}

TEST_F(ADBDeviceTest, EmulatorThatWentAwayIsNotConnected) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  fake->Drop();
  // The server notices the closed link on its own time.
  bool connected = true;
  // Polls for at most five seconds and leaves the loop as soon as the device is reported gone,
  // instead of sleeping for a fixed time.
  for (auto until = base::Clock::now() + std::chrono::seconds(5); connected && base::Clock::now() < until;) {
    connected = device->IsConnected();
    if (connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(connected);
  EXPECT_FALSE(device->Tap(ctx_, 1, 1));
}

// Covers two ways a caller can end a hanging command: a cancel from another thread and a deadline
// of its own. Both must keep the context's error text instead of becoming a time-out of the
// operation.
TEST_F(ADBDeviceTest, CancellingAHangingCommandReturnsPromptly) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  fake->SetHang(true);
  auto ctx = ctx_.WithCancel();
  std::thread stopper([&] {
    // Waits until the fake has the command, so the cancel strikes one that is running. An earlier
    // cancel would test only the refusal on an ended context.
    fake->WaitForCommands(1, std::chrono::seconds(10));
    ctx.Cancel();
  });
  auto start = base::Clock::now();
  auto s = device->Tap(ctx, 5, 6);
  // Joined before the first assertion: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the program.
  stopper.join();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().What(), "context canceled");
  // Far below the 60 s operation limit, so it is the cancel that ended the tap.
  EXPECT_LT(base::Clock::now() - start, std::chrono::seconds(5));

  // The caller's 200 ms pass long before the operation's 60 s, so Run finds the caller's context
  // done and leaves its error alone.
  auto shot = device->CaptureScreen(ctx_.WithTimeout(std::chrono::milliseconds(200)));
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error().What(), "failed to capture screen: context deadline exceeded");

  // The device is still usable afterwards.
  fake->SetHang(false);
  EXPECT_TRUE(device->Tap(ctx_, 7, 8));
}

TEST_F(ADBDeviceTest, OperationOnAnEndedContextFailsAtOnce) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  auto ctx = ctx_.WithCancel();
  ctx.Cancel();
  auto tap = device->Tap(ctx, 1, 2);
  ASSERT_FALSE(tap);
  EXPECT_EQ(tap.error().What(), "context canceled");
  auto state = device->GetAppState(ctx, "x");
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().What(), "failed to get app state: context canceled");
  // An empty list shows that neither call reached the device.
  EXPECT_THAT(fake->Commands(), ElementsAre());
}

TEST_F(ADBDeviceTest, DisconnectAfterAStopStillDisconnects) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  auto stopped = ctx_.WithCancel();
  stopped.Cancel();
  auto s = device->Disconnect(stopped);
  ASSERT_TRUE(s) << s.error().What();
  // Asks the server itself and not the device object, to see that the entry is really gone.
  auto state = client_->State(ctx_, fake->Serial());
  ASSERT_FALSE(state);
  EXPECT_THAT(state.error().What(), HasSubstr("not found"));
  EXPECT_FALSE(device->IsConnected());
  // A second time there is nothing left to drop.
  auto again = device->Disconnect(ctx_);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().What(), fmt::format("no such device '{}'", fake->Serial()));
}

// Uses a listening socket on which nothing calls accept. The kernel completes the connection into
// the backlog, so the client connects and then waits for an answer until the limit ends the wait.
TEST_F(ADBDeviceTest, DisconnectHasItsOwnTimeLimit) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  // A server that takes the connection and never answers: nothing accepts it.
  int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  // The port stays zero from the initialisation, so bind picks a free one and getsockname below
  // reads it back for the client.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  auto client = Client::New(fakes::kAdbProgram, ntohs(addr.sin_port));
  ASSERT_TRUE(client);
  // Only the disconnect timeout is shortened; the operation limit keeps its default of 60 s. The
  // bound of five seconds below therefore tells which of the two took effect.
  ADBDevice stuck(DeviceHandle(*client, fake->Serial()), static_cast<uint16_t>(fake->Port()),
                  internal::utils::GetLogger(), std::chrono::milliseconds(200));
  auto start = base::Clock::now();
  auto s = stuck.Disconnect(ctx_);
  ASSERT_FALSE(s);
  // Disconnect does not go through Run, so its expiry carries the context's own text and not
  // "timed out after".
  EXPECT_EQ(s.error().What(), "context deadline exceeded");
  EXPECT_LT(base::Clock::now() - start, std::chrono::seconds(5));
  ::close(silent);
}

// A paused emulator keeps its link and answers nothing: every operation
// ends at its own limit with a text that names it, and the ADB server still
// serves the other devices.
TEST_F(ADBDeviceTest, AFrozenEmulatorFailsEveryOperationAtItsLimit) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  // A second emulator on the same server, used at the end to show that one frozen device does not
  // block the others.
  auto [other, other_device] = Online();
  ASSERT_TRUE(other_device);
  constexpr auto kLimit = std::chrono::milliseconds(300);
  // A second device object for the same serial, with a limit of 300 ms; the one from Online has
  // the default 60 s and would make each case take that long.
  ADBDevice frozen(DeviceHandle(*client_, fake->Serial()), static_cast<uint16_t>(fake->Port()),
                   internal::utils::GetLogger(), kDisconnectTimeout, kLimit);
  fake->Freeze();
  struct Case {
    std::string name;
    // Operations return different result types, so each case reduces its own to an optional error.
    std::function<base::OptionalError()> run;
    std::string want;
  };
  auto status = [](const base::Status& s) -> base::OptionalError {
    if (s) return std::nullopt;
    return s.error();
  };
  // Swipe is the one case with a longer limit: 300 ms plus its duration of 200 ms gives 500 ms.
  // Operations that wrap errors show their prefix before the time-out text.
  const std::vector<Case> cases = {
      {"Tap", [&] { return status(frozen.Tap(ctx_, 1, 2)); }, "Tap timed out after 300ms"},
      {"Swipe", [&] { return status(frozen.Swipe(ctx_, 1, 2, 3, 4, 200)); }, "Swipe timed out after 500ms"},
      {"PressKey", [&] { return status(frozen.PressKey(ctx_, 4)); }, "PressKey timed out after 300ms"},
      {"InputText", [&] { return status(frozen.InputText(ctx_, "abc")); }, "InputText timed out after 300ms"},
      {"TerminateApp", [&] { return status(frozen.TerminateApp(ctx_, "x")); }, "TerminateApp timed out after 300ms"},
      {"ActivateApp", [&] { return status(frozen.ActivateApp(ctx_, "x")); },
       "failed to activate app: ActivateApp timed out after 300ms"},
      {"GetAppState",
       [&]() -> base::OptionalError {
         auto r = frozen.GetAppState(ctx_, "x");
         if (r) return std::nullopt;
         return r.error();
       },
       "failed to get app state: GetAppState timed out after 300ms"},
      {"CaptureScreen",
       [&]() -> base::OptionalError {
         auto r = frozen.CaptureScreen(ctx_);
         if (r) return std::nullopt;
         return r.error();
       },
       "failed to capture screen: CaptureScreen timed out after 300ms"},
  };
  for (const Case& c : cases) {
    auto err = c.run();
    ASSERT_TRUE(err) << c.name;
    EXPECT_EQ(err->What(), c.want) << c.name;
    // The limit's error must not count as an expired deadline, so a caller can tell a stuck device
    // from its own context running out.
    EXPECT_FALSE(err->Is(base::ErrorKind::kDeadlineExceeded)) << c.name;
  }
  // Frozen before anything reached it: it opened no stream at all.
  EXPECT_THAT(fake->Commands(), ElementsAre());
  EXPECT_TRUE(other_device->Tap(ctx_, 5, 5));
  EXPECT_THAT(other->Commands(), ElementsAre("input tap 5 5"));
  // The caller's own deadline keeps its text.
  auto shot = frozen.CaptureScreen(ctx_.WithTimeout(std::chrono::milliseconds(100)));
  ASSERT_FALSE(shot);
  EXPECT_EQ(shot.error().What(), "failed to capture screen: context deadline exceeded");
  // Letting go of it still works: the server drops the transport.
  EXPECT_TRUE(frozen.Disconnect(ctx_));
}

TEST_F(ADBDeviceTest, AScreenshotThatIsNotAPNGFailsTheCapture) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  struct Case {
    std::string output;
    std::string want;  // empty: success
  };
  // The third case holds just the first six signature bytes, as a broken stream might leave. The
  // last is no complete image but passes, since only the signature is compared.
  const Case cases[] = {
      {"this is not a PNG\r\n", "screenshot is not a PNG image (19 bytes)"},
      {"", "screenshot is not a PNG image (0 bytes)"},
      {"\x89PNG\r\n", "screenshot is not a PNG image (6 bytes)"},
      {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", ""},
  };
  for (const Case& c : cases) {
    fake->SetScreenshot(c.output);
    auto shot = device->CaptureScreen(ctx_);
    if (c.want.empty()) {
      ASSERT_TRUE(shot) << shot.error().What();
      // The bytes after the signature must come back unchanged too.
      EXPECT_EQ(*shot, c.output);
      continue;
    }
    ASSERT_FALSE(shot) << c.output;
    EXPECT_EQ(shot.error().What(), c.want);
  }
}

// As the adb program does, a request that finds no server starts it again;
// the devices of the lost server are gone, and connecting them again works.
TEST_F(ADBDeviceTest, ALostServerIsStartedAgainByTheNextRequest) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  ASSERT_TRUE(fakes::KillAdbServer(server_->Port()));
  // Nothing listens until the next request.
  ASSERT_FALSE(fakes::AdbHostQuery(server_->Port(), "host:version"));

  // The request restarts the server, but the new one knows no devices, so the tap still fails with
  // "not found". The query after it shows that the restart took place.
  auto tap = device->Tap(ctx_, 1, 1);
  ASSERT_FALSE(tap);
  EXPECT_EQ(tap.error().What(), fmt::format("device '{}' not found", fake->Serial()));
  EXPECT_TRUE(fakes::AdbHostQuery(server_->Port(), "host:version"));

  // The manager and its client are reused as they are; connecting the port again is enough to
  // recover.
  auto again = manager_->ConnectDevice(ctx_, static_cast<uint16_t>(fake->Port()));
  ASSERT_TRUE(again) << again.error().What();
  fake->ClearCommands();
  EXPECT_TRUE((*again)->Tap(ctx_, 2, 2));
  EXPECT_THAT(fake->Commands(), ElementsAre("input tap 2 2"));
}

TEST_F(ADBDeviceTest, AServerThatCannotBeStartedAgainLeavesTheRefusal) {
  auto port = fakes::FreeAdbServerPort();  // nothing listens there
  ASSERT_TRUE(port);
  // A program that exits with an error stands for a failed start.
  auto client = Client::New("/bin/false", static_cast<uint16_t>(*port));
  ASSERT_TRUE(client) << client.error().What();
  // The address is never dialled: the call fails while reaching for the server, so the port number
  // here has no effect.
  auto s = client->Connect(ctx_, "127.0.0.1", 40000);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().What(),
              StartsWith(fmt::format("cannot connect to ADB server localhost:{}: Connection refused; starting it again "
                                     "failed: error starting server: ",
                                     *port)));
}

// The adb program beside the engine meets the engine's server through the
// variable the engine reads.
TEST_F(ADBDeviceTest, TheAdbProgramWithTheEnginesPortVariableMeetsTheSameServer) {
  auto [fake, device] = Online();
  ASSERT_TRUE(device);
  EXPECT_STREQ(kServerPortVariable, "ANDROID_ADB_SERVER_PORT");
  // Runs the real program as a separate process that learns the port from its environment alone,
  // so the serial in its list proves that both sides use one server.
  base::Command adb(fakes::kAdbProgram, {"devices"});
  adb.SetEnv("HOME", server_->Home());
  adb.SetEnv(kServerPortVariable, fmt::format("{}", server_->Port()));
  auto out = adb.CombinedOutput();
  ASSERT_TRUE(out) << out.error().What();
  // The devices command prints the serial, a tab and the state; "device" is its word for one that
  // is online.
  EXPECT_THAT(*out, HasSubstr(fake->Serial() + "\tdevice"));
}

TEST_F(ADBDeviceTest, ManagerSetUpStartsTheServerOnce) {
  ADBManagerSetup setup;
  // A plain int is enough, as both Get calls are made from this thread; the concurrent test counts
  // with an atomic.
  int calls = 0;
  setup.adb_path = [&]() -> base::Result<std::string> {
    ++calls;
    return std::string(fakes::kAdbProgram);
  };
  setup.server_port = static_cast<uint16_t>(server_->Port());
  ADBManagerOnce once(setup);
  auto first = once.Get();
  ASSERT_TRUE(first) << first.error().What();
  ASSERT_NE(*first, nullptr);
  // The same pointer, not just another working manager: the second call must return the stored one
  // without asking for the program path again.
  EXPECT_EQ(once.Get().value(), *first);
  EXPECT_EQ(calls, 1);

  // SetUp had already started a server on this port, so the set-up has to accept a running one,
  // and the manager it yields must be able to drive a device.
  auto fake = StartFake();
  ASSERT_TRUE(fake);
  auto device = (*first)->ConnectDevice(ctx_, static_cast<uint16_t>(fake->Port()));
  ASSERT_TRUE(device) << device.error().What();
  EXPECT_TRUE((*device)->Tap(ctx_, 3, 4));
  EXPECT_THAT(fake->Commands(), ElementsAre("input tap 3 4"));
}

}  // namespace
}  // namespace platform::adb
