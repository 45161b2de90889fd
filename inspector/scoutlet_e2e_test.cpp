// The Scoutlet program as the workbench starts it, over the loopback
// transport: exit codes, signals, and a second launch handing over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "base/http.h"
#include "base/process.h"
#include "base/testing/env.h"
#include "base/testing/files.h"
#include "pkg/launchtoken/token.h"

namespace inspector {
namespace {

using base::testing::ReadFile;
using base::testing::TempDir;

struct Scoutlet : ::testing::Test {
  TempDir dir;
  std::string fake_adb = dir.path() + "/adb";

  void SetUp() override {
    std::ofstream(fake_adb) << "#!/bin/sh\nexit 0\n";
    ::chmod(fake_adb.c_str(), 0755);
    std::filesystem::create_directories(dir.path() + "/run");
    ::chmod((dir.path() + "/run").c_str(), 0700);
  }

  std::string Token(const std::string& access) {
    launchtoken::LaunchConfig c{
        fake_adb, "/usr/bin/tesseract", access, "RT-" + access, "https://127.0.0.1:9", "auth.invalid", "client-1"};
    return *launchtoken::SealLaunchConfig(c, launchtoken::BuildKey());
  }

  // Started with the token on standard input, as the workbench does.
  base::Command Start(std::vector<std::string> args, const std::string& stdin_text, const std::string& out) {
    base::Command cmd(SCOUTLET_PATH, std::move(args));
    cmd.SetEnv("SCOUTLET_LOOPBACK", "1")
        .SetEnv("SCOUTLET_DEV", "")
        .SetEnv("XDG_RUNTIME_DIR", dir.path() + "/run")
        .SetStdin(base::ProcessStream::FromString(stdin_text))
        .SetStdout(base::ProcessStream::AdoptFd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)))
        .SetStderr(base::ProcessStream::SameAsStdout());
    return cmd;
  }

  // The address line: "Scoutlet: open http://127.0.0.1:PORT/?token=T in a browser".
  static std::optional<std::pair<std::string, std::string>> WaitAddress(const std::string& out) {
    static const std::regex kLine(R"(open (http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]+) in a browser)");
    for (int i = 0; i < 2000; ++i) {
      std::smatch m;
      const std::string text = ReadFile(out);
      if (std::regex_search(text, m, kLine)) return std::make_pair(m[1].str(), m[2].str());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  static base::Result<base::HttpResponse> Get(const std::pair<std::string, std::string>& at, const std::string& path,
                                              const std::string& method = "GET", std::string body = "") {
    base::HttpRequest req;
    req.method = method;
    req.url = at.first + path;
    req.body = std::move(body);
    req.headers.emplace_back("X-Bridge-Token", at.second);
    req.timeout = std::chrono::seconds(10);
    return base::HttpDo(req);
  }
};

TEST_F(Scoutlet, ExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  for (const auto& c : std::vector<Case>{{{}, 1}, {{"--config-token", "-"}, 1}, {{"--bogus"}, 2}, {{"-h"}, 0}}) {
    const std::string out = dir.path() + "/out";
    base::Command cmd = Start(c.args, "", out);
    auto result = cmd.Run();
    ASSERT_TRUE(result) << result.error().What();
    EXPECT_EQ(result->exit_code, c.code) << fmt::format("{}", c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(ReadFile(out).find("in a browser"), std::string::npos);  // no window
    if (c.code == 1) {
      EXPECT_NE(ReadFile(out).find(" FTL Failed to open the launch configuration"), std::string::npos) << ReadFile(out);
    }
  }
}

TEST_F(Scoutlet, TerminationRunsTheCleanUpAndEndsWithZero) {
  const std::string out = dir.path() + "/out";
  base::Command cmd = Start({"--config-token", "-"}, Token("AT-ONE"), out);
  ASSERT_TRUE(cmd.Start());
  auto at = WaitAddress(out);
  ASSERT_TRUE(at) << ReadFile(out);
  // Unknown numbers are answered, never left waiting.
  auto unknown = Get(*at, "/_bridge/call", "POST", R"(c{"id":16,"args":[],"callbackID":"16-a"})");
  ASSERT_TRUE(unknown);
  EXPECT_NE(unknown->body.find("method '16' not registered"), std::string::npos);
  ASSERT_EQ(::kill(cmd.Pid(), SIGTERM), 0);
  auto result = cmd.Wait();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exit_code, 0);
  EXPECT_NE(ReadFile(out).find("Clean-up complete"), std::string::npos);
}

TEST_F(Scoutlet, ASecondLaunchHandsOverAndItsTokenIsAdopted) {
  const std::string first_out = dir.path() + "/first", second_out = dir.path() + "/second";
  const std::string first_token = Token("AT-ONE"), second_token = Token("AT-TWO");
  base::Command first = Start({"--config-token", "-"}, first_token, first_out);
  ASSERT_TRUE(first.Start());
  auto at = WaitAddress(first_out);
  ASSERT_TRUE(at) << ReadFile(first_out);

  base::Command second = Start({"--config-token", "-"}, second_token, second_out);
  auto ended = second.Run();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 0) << ReadFile(second_out);

  std::string state;
  for (int i = 0; i < 500; ++i) {
    auto s = Get(*at, "/_test/state");
    ASSERT_TRUE(s);
    state = s->body;
    if (state.find("always_on_top:false") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(state.find(R"("unminimise","show","always_on_top:true","always_on_top:false")"), std::string::npos)
      << state;
  for (int i = 0; i < 200 && ReadFile(first_out).find("Adopted") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(ReadFile(first_out).find("Adopted the second launch's sign-in"), std::string::npos);

  ASSERT_EQ(::kill(first.Pid(), SIGTERM), 0);
  ASSERT_TRUE(first.Wait());
  for (const std::string& log : {ReadFile(first_out), ReadFile(second_out)}) {
    for (const std::string& secret : {first_token, second_token, std::string("AT-ONE"), std::string("AT-TWO")}) {
      EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace
}  // namespace inspector
