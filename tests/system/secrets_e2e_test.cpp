// The workbench, over its loopback transport, against the stand-in of the
// maker's server: a sign-up, an activation, a sign-in, a token refresh and
// an inspector launch, then a look at everything the programs left where
// others can see it. No password, one-time code, token or refresh grant
// may be in any process's command line, in the programs' environment, in
// their output or in any file under their folders. The bridge of the real
// program refuses files it did not hand out and update targets outside the
// updater's folder, and its transport refuses a wrong token and a foreign
// Origin.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "base/process.h"
#include "base/testing/env.h"
#include "standin/server.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr char kEmail[] = "secrets@example.com";
constexpr char kPassword[] = "Pw-9f3Kq!x7";

// Takes at most `limit` bytes, 64 MiB by default; what lies beyond is not read. It reads blindly
// and trims to gcount() instead of asking for the size first, because files under /proc report a
// size of 0. A file that is missing or unreadable gives an empty string, not an error.
std::string ReadFile(const std::string& path, size_t limit = 64 << 20) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  text.resize(limit);
  in.read(text.data(), std::streamsize(limit));
  text.resize(size_t(in.gcount()));
  return text;
}

// Calls `condition` about every 20 ms, so it must bear being run many times. The last call after
// the deadline catches a condition that came true during the final sleep.
bool Until(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// The processes whose executable is `path`.
std::vector<pid_t> ProcessesOf(const std::string& path) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    // /proc also holds entries such as "self" and "meminfo"; a name of digits alone is a process
    // id, which also keeps std::stoi below from throwing.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    // The link of a process that has ended, or that we may not inspect, reads as an empty path and
    // so matches nothing. The comparison is by text: `path` must be absolute and free of symlinks.
    if (fs::read_symlink(entry.path() / "exe", link_ec).string() == path) pids.push_back(std::stoi(name));
  }
  return pids;
}

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(kArtifacts);
    fs::create_directories(home_ / "run");
    ::chmod((home_ / "run").c_str(), 0700);
    standin::ServerOptions options;
    options.data_dir = standin_dir_.path() + "/data";
    options.port = BRINDLE_LOCAL_SERVER_PORT;
    options.client_id = BRINDLE_LOCAL_CLIENT_ID;
    options.password_iterations = 1000;
    options.console = [](const std::string&) {};
    auto server = standin::Server::Start(std::move(options));
    ASSERT_TRUE(server) << server.error().What();
    server_ = std::move(*server);

    // The working folder matters as much as the variables: the inspector inherits it, and both
    // TearDown and the first test tell our inspector from others by its cwd being home_.
    base::Command cmd(BRINDLEWORK_PATH, {"--loopback"});
    cmd.SetDir(home_.path())
        .SetEnv("HOME", home_.path())
        .SetEnv("XDG_CONFIG_HOME", home_ / "config")
        .SetEnv("XDG_DATA_HOME", home_ / "data")
        .SetEnv("XDG_CACHE_HOME", home_ / "cache")
        .SetEnv("XDG_RUNTIME_DIR", home_ / "run")
        .SetEnv("ProgramData", home_ / "programdata")
        .SetEnv("TMPDIR", home_ / "tmp")
        .SetEnv("SCOUTLET_LOOPBACK", "1")
        .SetEnv("SCOUTLET_DEV", "")
        .SetEnv(base::kCaFileVariable, server_->CaFile())
        .SetStdout(base::ProcessStream::AdoptFd(::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)))
        .SetStderr(base::ProcessStream::SameAsStdout());
    fs::create_directories(home_ / "tmp");
    ASSERT_TRUE(cmd.Start());
    // Moved into the fixture straight after the start, so that TearDown can stop the process even
    // if an assertion further down ends SetUp early.
    workbench_.emplace(std::move(cmd));
    // Group 1 is scheme, host and port without the closing slash, so a path can be appended to it;
    // group 2 is the token in lower-case hex.
    static const std::regex kLine(R"(brindlework: open (http://127\.0\.0\.1:\d+)/\?token=([0-9a-f]+) in a browser)");
    std::smatch m;
    std::string text;
    // `m` holds iterators into `text`, so `text` lives outside the lambda and must stay unchanged
    // until both groups are copied below.
    ASSERT_TRUE(Until([&] {
      text = ReadFile(out_);
      return std::regex_search(text, m, kLine);
    })) << text;
    origin_ = m[1].str();
    token_ = m[2].str();
  }

  void TearDown() override {
    for (pid_t pid : ProcessesOf(SCOUTLET_PATH)) {
      // Only the inspector this workbench started: its working folder is ours.
      std::error_code ec;
      if (fs::read_symlink(fmt::format("/proc/{}/cwd", pid), ec).string() == home_.path()) ::kill(pid, SIGTERM);
    }
    // SetUp may have failed before the workbench existed, hence the test for an empty optional.
    if (workbench_ && workbench_->Started()) {
      ::kill(workbench_->Pid(), SIGTERM);
      // Signal 0 delivers nothing and just tells whether the process exists. A child that has
      // exited but was not yet waited for still exists as a zombie, so without the second test
      // this would last the full ten seconds.
      if (!Until([&] { return ::kill(workbench_->Pid(), 0) != 0 || Zombie(workbench_->Pid()); },
                 std::chrono::seconds(10))) {
        (void)workbench_->Kill();
      }
      (void)workbench_->Wait();
    }
  }

  // The state letter follows the program name, which stands in brackets and may itself hold spaces
  // or brackets, so the search is for the last one. In "42 (a) b) Z 1" that is at index 8, and
  // index 10 holds the Z. A process that is gone gives an empty text and false.
  static bool Zombie(pid_t pid) {
    const std::string stat = ReadFile(fmt::format("/proc/{}/stat", pid), 4096);
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
  }

  // An empty body makes the request a GET. Redirects are not followed, so the status is the one
  // the bridge itself gave. If no answer comes at all, the test is marked failed and a default
  // response lets the caller go on.
  base::HttpResponse Raw(const std::string& path, const std::string& body, base::HttpHeaders headers) {
    base::HttpRequest req;
    req.method = body.empty() ? "GET" : "POST";
    req.url = origin_ + path;
    req.body = body;
    req.headers = std::move(headers);
    req.follow_redirects = false;
    req.timeout = std::chrono::seconds(60);
    auto res = base::HttpDo(req);
    EXPECT_TRUE(res) << res.error().What();
    return res ? *res : base::HttpResponse{};
  }

  // One bound call by name: {"result": ...} or {"error": "..."}.
  Json Call(const std::string& name, Json args) {
    // The bridge takes the letter c followed by a JSON object. The callback id is built from the
    // name, as in "Helpers.RunInspector-1", so two calls of the same method share one id.
    const std::string message =
        "c" + Json{{"name", name}, {"args", std::move(args)}, {"callbackID", name + "-1"}}.dump();
    auto res = Raw("/_bridge/call", message, {{"X-Bridge-Token", token_}});
    // With exceptions turned off, an answer that is not JSON becomes a discarded value, which the
    // next line reports along with the status and the raw body.
    auto parsed = Json::parse(res.body, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << name << ": " << res.status << " " << res.body;
    return parsed;
  }

  static inline const std::string kArtifacts = SYSTEM_ARTIFACTS_DIR;
  base::testing::TempDir home_;
  // Apart from home_, because the first test searches every file under home_ and the server's own
  // data must not count. Declared before server_, so the folder outlives the server that uses it.
  base::testing::TempDir standin_dir_;
  std::unique_ptr<standin::Server> server_;
  // Outside the temporary folders, so it remains after the run; each SetUp truncates it, which
  // leaves the output of the latest test.
  std::string out_ = kArtifacts + "/secrets-workbench.log";
  std::optional<base::Command> workbench_;
  std::string origin_, token_;
};

TEST_F(Secrets, NoSecretIsLeftInCommandLinesLogsOrFiles) {
  Json up =
      Call("AuthService.SignupWithEmailAndPassword",
           Json::array({{{"email", kEmail}, {"password", kPassword}, {"first_name", "Ada"}, {"last_name", "Byron"}}}));
  // A reply may carry "error" with the value null, which counts as success; the same test follows
  // the other calls here.
  ASSERT_FALSE(up.contains("error") && !up["error"].is_null()) << up.dump();
  auto code = server_->LastCode(kEmail);
  ASSERT_TRUE(code);
  Json activated = Call("UserService.ActivateUser", Json::array({{{"email", kEmail}, {"code", *code}}}));
  ASSERT_FALSE(activated.contains("error") && !activated["error"].is_null()) << activated.dump();
  Json in = Call("AuthService.LoginWithEmailAndPassword", Json::array({kEmail, kPassword}));
  ASSERT_FALSE(in.contains("error") && !in["error"].is_null()) << in.dump();
  // The tokens must have been handed out before they are made to expire below, or the list call
  // would have nothing to refresh.
  ASSERT_TRUE(Until([&] {
    for (const auto& e : server_->Requests()) {
      if (e.path == "/idp" && e.status == 200) return true;
    }
    return false;
  }));
  // An expired access token makes the workbench use its refresh grant.
  server_->ExpireAccessTokens();
  Json listed =
      Call("MacroService.ListMacros",
           Json::array({{{"name", ""}, {"description", ""}, {"page", 1}, {"page_size", 9}, {"sort", "name"}}}));
  EXPECT_TRUE(listed.contains("result")) << listed.dump();

  Json launched = Call("Helpers.RunInspector", Json::array());
  ASSERT_FALSE(launched.contains("error") && !launched["error"].is_null()) << launched.dump();
  std::vector<pid_t> inspectors;
  // The same program may be running for someone else, so the list is cut down to processes whose
  // working folder is home_.
  ASSERT_TRUE(Until([&] {
    inspectors = ProcessesOf(SCOUTLET_PATH);
    std::erase_if(inspectors, [&](pid_t pid) {
      std::error_code ec;
      return fs::read_symlink(fmt::format("/proc/{}/cwd", pid), ec).string() != home_.path();
    });
    return !inspectors.empty();
  })) << ReadFile(out_);
  // The inspector has read its token and set itself up: it holds the
  // single-instance lock in our runtime folder.
  ASSERT_TRUE(Until([&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home_ / "run", ec)) {
      if (e.path().extension() == ".sock") return true;
    }
    return false;
  })) << ReadFile(out_);

  // What must stay secret: the password, the code, every token the
  // identity provider gave out and every refresh grant sent to it.
  std::set<std::string> secrets = {kPassword, *code};
  bool refreshed = false;
  for (const auto& e : server_->Requests()) {
    // The refresh goes to a path other than /idp. Its whole body is kept as one secret, so a log
    // that copied the request is caught too.
    if (e.body.find("refresh_token") != std::string::npos && e.path != "/idp") {
      refreshed = true;
      secrets.insert(e.body);
    }
    auto answer = Json::parse(e.response_body, nullptr, false);
    if (!answer.is_object()) continue;
    // Sign-in answers nest their tokens under AuthenticationResult, others carry them at the top
    // level; the key list covers both spellings. Answers that are not JSON objects were skipped
    // above.
    const Json& result = answer.contains("AuthenticationResult") ? answer["AuthenticationResult"] : answer;
    for (const char* key : {"AccessToken", "RefreshToken", "IdToken", "access_token", "refresh_token", "id_token"}) {
      if (result.contains(key) && result[key].is_string()) secrets.insert(result[key].get<std::string>());
    }
  }
  EXPECT_TRUE(refreshed) << "the workbench never used its refresh grant";
  // The password, the code and one refresh body make three, so five takes at least two different
  // tokens. This keeps the searches below from passing for want of anything to look for.
  ASSERT_GE(secrets.size(), 5u);
  // The code is six digits: it counts only standing alone, not inside a
  // longer number (a process id, a time).
  auto holds = [&](const std::string& text, const std::string& secret) {
    // With the code 123456, "pid 1234567" does not count, while "code=123456," does. The search
    // moves on one character at a time, so a lone code after such a number is still found.
    const bool digits = secret.find_first_not_of("0123456789") == std::string::npos;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
      if (!digits) return true;
      const bool before = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
      const bool after =
          at + secret.size() < text.size() && std::isdigit(static_cast<unsigned char>(text[at + secret.size()]));
      if (!before && !after) return true;
    }
    return false;
  };
  // Uses EXPECT, so one run reports every place that leaks. The message names the place and leaves
  // the secret out.
  auto check = [&](const std::string& where, const std::string& text) {
    for (const auto& s : secrets) {
      EXPECT_FALSE(holds(text, s)) << where << " holds a secret";
    }
    EXPECT_EQ(text.find("grant_type=refresh_token"), std::string::npos) << where << " holds a refresh grant";
  };

  // Every command line on the machine that we may read.
  size_t command_lines = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = ReadFile(entry.path() / "cmdline", 1 << 20);
    // Kernel threads have an empty command line, and so does a process that ended since the folder
    // was listed.
    if (cmdline.empty()) continue;
    ++command_lines;
    // Arguments are separated by NUL bytes: the message shows the part before the first one, the
    // program, while the search covers them all.
    check("the command line of process " + name + " (" + cmdline.substr(0, cmdline.find('\0')) + ")", cmdline);
  }
  // The workbench, the inspector and this test program already make three.
  EXPECT_GT(command_lines, 2u);
  // The two programs' environments.
  std::vector<pid_t> ours = inspectors;
  ours.push_back(workbench_->Pid());
  // This file shows the environment a process was started with, which is where a parent would have
  // passed a secret on.
  for (pid_t pid : ours)
    check(fmt::format("the environment of process {}", pid), ReadFile(fmt::format("/proc/{}/environ", pid)));
  // Their output, and every file under their folders (the log among them).
  check("the workbench's output", ReadFile(out_));
  const std::string log = home_ / "programdata/Tallowmere/logs/app.log";
  ASSERT_TRUE(fs::exists(log));
  // Shows that the log searched below really covers the launch, and is not an empty file that
  // would pass trivially.
  EXPECT_NE(ReadFile(log).find("Scoutlet started successfully"), std::string::npos);
  size_t files = 0;
  for (const auto& entry :
       fs::recursive_directory_iterator(home_.path(), fs::directory_options::skip_permission_denied, ec)) {
    // Leaves out folders and sockets, such as the lock in the run folder, which cannot be read as
    // files.
    if (!entry.is_regular_file()) continue;
    ++files;
    check(entry.path().string(), ReadFile(entry.path()));
  }
  EXPECT_GT(files, 0u);
}

TEST_F(Secrets, TheBridgeRefusesFilesItDidNotHandOutAndTargetsOutsideTheUpdaterFolder) {
  const std::string stray = home_ / "stray.png";
  std::ofstream(stray) << "not handed out";
  // Both files exist, so a refusal cannot be put down to a missing file; the expected message pins
  // the reason.
  for (const std::string& path : {stray, std::string("/etc/passwd")}) {
    Json refused = Call("UserImageService.UploadImageToLibrary", Json::array({{{"name", "x"}, {"image_path", path}}}));
    ASSERT_TRUE(refused.contains("error")) << refused.dump();
    EXPECT_NE(refused["error"].get<std::string>().find("the image was not chosen with the image picker"),
              std::string::npos)
        << refused.dump();
  }
  // The refusal came before anything was sent to the server.
  for (const auto& e : server_->Requests()) EXPECT_NE(e.path, "/api/users/images");

  // A package outside the updater's folder is never started; a version that
  // climbs out of it, or a plain-HTTP address, is never downloaded.
  const std::string package = home_ / "brindlework_9.9.9";
  // If it were run, this script would create the file "ran", whose absence is checked at the end.
  std::ofstream(package) << "#!/bin/sh\ntouch " << (home_ / "ran") << "\n";
  ::chmod(package.c_str(), 0755);
  // The third path begins inside programdata and climbs back out to the same package, so comparing
  // prefixes alone would let it through.
  for (const std::string& path : {package, std::string("/bin/sh"), home_ / "programdata/../brindlework_9.9.9"}) {
    Json start = Call("UpdaterService.StartUpdater", Json::array({path}));
    ASSERT_TRUE(start.contains("result")) << start.dump();
    // Unlike the image upload, the updater's methods return normally and put their refusal in the
    // result's Error.
    EXPECT_FALSE(start["result"]["Error"].is_null()) << path << ": " << start.dump();
  }
  const std::string url = server_->Url("/downloads/brindlework");
  for (const Json& args : {Json::array({url, "9.9.9/../../../escaped"}), Json::array({url, "../9.9.9"}),
                           Json::array({"http://127.0.0.1:9/brindlework", "9.9.9"})}) {
    Json download = Call("UpdaterService.DownloadApp", args);
    ASSERT_TRUE(download.contains("result")) << download.dump();
    EXPECT_FALSE(download["result"]["Error"].is_null()) << args.dump() << ": " << download.dump();
  }
  Json plain = Call("UpdaterService.DownloadUpdater", Json::array({"http://127.0.0.1:9/updater"}));
  ASSERT_TRUE(plain.contains("result")) << plain.dump();
  EXPECT_FALSE(plain["result"]["Error"].is_null()) << plain.dump();
  // A package started by mistake would run on its own, so it gets a moment to leave its mark.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(home_ / "ran"));
  EXPECT_FALSE(fs::exists(home_ / "escaped"));
  for (const auto& e : server_->Requests()) EXPECT_EQ(e.path.find("/downloads/"), std::string::npos) << e.path;
}

TEST_F(Secrets, TheTransportRefusesAWrongTokenAndAForeignOrigin) {
  std::string wrong = token_;
  // Changes the first character alone: a token starting with 3 now starts with a, one starting
  // with a now starts with b. Length and alphabet stay right, so the value itself must be what is
  // refused.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const std::string message = R"(c{"name":"App.GetCurrentVersion","args":[],"callbackID":"v-1"})";
  struct Case {
    std::string what;
    base::HttpHeaders headers;
    int status;
  };
  // The last case is the control: the same message passes with the right token and origin, so the
  // 403s come from the headers and not from a malformed call.
  for (const Case& c : std::vector<Case>{
           {"no token", {}, 403},
           {"wrong token", {{"X-Bridge-Token", wrong}}, 403},
           {"foreign origin", {{"X-Bridge-Token", token_}, {"Origin", "http://evil.example"}}, 403},
           {"own origin", {{"X-Bridge-Token", token_}, {"Origin", origin_}}, 200},
       }) {
    EXPECT_EQ(Raw("/_bridge/call", message, c.headers).status, c.status) << c.what;
  }
  // The page takes its token from the query and the event stream from the header; both must check
  // it as the call path does.
  EXPECT_EQ(Raw("/?token=" + wrong, "", {}).status, 403);
  EXPECT_EQ(Raw("/_bridge/events", "", {{"X-Bridge-Token", wrong}}).status, 403);
}

}  // namespace
