/*
 * Exercises Client against real shell scripts that WriteScript puts in a temporary directory in
 * place of the adb program. A script either records its arguments in a file, so a test can read
 * back how it was called, or prints and exits with a chosen code to provoke an error. The tests
 * compare whole error messages, so a change of wording in the client shows up here.
 */
#include "internal/platform/adb/client.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/files.h"
#include "internal/platform/adb/testing/adb_env.h"
#include "tests/fakes/adb_server.h"

namespace platform::adb {
namespace {

using base::testing::ReadFile;
using ::testing::HasSubstr;

std::string WriteScript(const std::string& path, const std::string& body) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file. That has to happen before the script runs, since a file still open for writing may be
  // refused by exec.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(ClientTest, RefusesWhatIsNotAProgramWeMayRun) {
  testing::TempDir dir;
  std::string plain = dir.path() + "/plain";
  std::ofstream(plain) << "x";
  ::chmod(plain.c_str(), 0644);
  // The directory usually has its execute bits set, so the execute permission alone can't tell it
  // from a program, while the plain file exists but has mode 0644.
  for (const std::string& path : {std::string(""), dir.path() + "/missing", dir.path(), plain}) {
    auto client = Client::New(path);
    ASSERT_FALSE(client) << path;
    EXPECT_EQ(client.error().What(), "invalid adb executable: " + path);
  }
  auto ok = Client::New(WriteScript(dir.path() + "/adb", "exit 0\n"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->ServerPort(), kDefaultServerPort);
}

TEST(ClientTest, StartServerRunsTheProgramWithItsListenAddress) {
  testing::TempDir dir;
  std::string args = dir.path() + "/args";
  auto client = Client::New(WriteScript(dir.path() + "/adb", "echo \"$@\" > " + args + "\n"), 15123);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->StartServer(base::Context()));
  EXPECT_EQ(ReadFile(args), "-L tcp:localhost:15123 start-server\n");
}

TEST(ClientTest, StartServerFailureCarriesTheOutput) {
  testing::TempDir dir;
  // One line goes to each output stream, and the expected message holds both, in the order
  // written.
  auto client = Client::New(WriteScript(dir.path() + "/adb", "echo out; echo err >&2; exit 3\n"));
  ASSERT_TRUE(client);
  auto s = client->StartServer(base::Context());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().What(), "error starting server: exit status 3\noutput:\nout\nerr\n");
}

// Nothing listens on the server's port: each request starts the server
// through the client's program once, with its listen address, and tries
// once more.
TEST(ClientTest, NoServerListeningStartsItOncePerRequest) {
  auto port = fakes::FreeAdbServerPort();
  ASSERT_TRUE(port);
  const std::string refused = fmt::format("cannot connect to ADB server localhost:{}: Connection refused", *port);
  testing::TempDir dir;
  std::string args = dir.path() + "/args";
  // Starts no server: the second attempt is refused too.
  auto client =
      Client::New(WriteScript(dir.path() + "/adb", "echo \"$@\" >> " + args + "\n"), static_cast<uint16_t>(*port));
  ASSERT_TRUE(client);
  auto s = client->Connect(base::Context(), "127.0.0.1", 5555);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().What(), refused);
  const std::string start = fmt::format("-L tcp:localhost:{} start-server\n", *port);
  // The script appends with ">>", so the file counts runs: one line here means a single start for
  // this request, and the second request below adds exactly one more.
  EXPECT_EQ(ReadFile(args), start);
  auto state = client->State(base::Context(), "127.0.0.1:5555");
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().What(), refused);
  EXPECT_EQ(ReadFile(args), start + start);

  auto failing =
      Client::New(WriteScript(dir.path() + "/adb-failing", "echo broken; exit 3\n"), static_cast<uint16_t>(*port));
  ASSERT_TRUE(failing);
  auto run = failing->Run(base::Context(), "127.0.0.1:5555", "input", {"tap", "1", "2"});
  ASSERT_FALSE(run);
  // When the start itself fails, the message keeps the refusal and appends the start's full error,
  // including the script's output.
  EXPECT_EQ(run.error().What(),
            refused + "; starting it again failed: error starting server: exit status 3\noutput:\nbroken\n");
}

TEST(ClientTest, EndedContextFailsEveryRequestAtOnce) {
  auto client = Client::New(fakes::kAdbProgram, 1);
  ASSERT_TRUE(client);
  auto ctx = base::Context().WithCancel();
  ctx.Cancel();
  EXPECT_EQ(client->Connect(ctx, "127.0.0.1", 5555).error().What(), "context canceled");
  EXPECT_EQ(client->State(ctx, "127.0.0.1:5555").error().What(), "context canceled");
  EXPECT_EQ(client->Run(ctx, "127.0.0.1:5555", "input", {"tap", "1", "2"}).error().What(), "context canceled");
  // Unlike the requests, this wraps the context's error in its own message, with nothing after
  // "output:".
  EXPECT_EQ(client->StartServer(ctx).error().What(), "error starting server: context canceled\noutput:\n");
}

TEST(ClientTest, RunRefusesAnEmptyCommandBeforeAnyRequest) {
  auto client = Client::New(fakes::kAdbProgram, 1);  // nothing listens on port 1
  ASSERT_TRUE(client);
  // A connection error here instead would mean that the client had dialled before checking the
  // command.
  EXPECT_EQ(client->Run(base::Context(), "x", " ", {}).error().What(), "command cannot be empty");
}

}  // namespace
}  // namespace platform::adb
