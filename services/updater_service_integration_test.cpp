// Downloads against a loopback HTTPS server that serves byte ranges, with
// the misbehaviours a real server or proxy shows.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "base/testing/files.h"
#include "internal/platform/webview/testing/recording_ui.h"
#include "internal/utils/testing/recording_writer.h"
#include "services/updater_service.h"
#include "tests/fakes/http_server.h"

namespace services {
namespace {

using base::testing::ReadFile;

using base::testing::TempDir;
using internal::utils::testing::RecordingWriter;
using webview::testing::RecordingUi;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131) ^ (i >> 9));
  return s;
}

struct DownloadTest : ::testing::Test {
  TempDir dir;
  std::string updater_dir = dir.path() + "/Tallowmere";
  RecordingWriter log;
  RecordingUi ui;
  std::unique_ptr<fakes::HttpServer> server;
  std::unique_ptr<UpdaterService> service;

  void SetUp() override {
    auto cert = fakes::WriteSelfSignedCert(dir.path());
    ASSERT_TRUE(cert) << cert.error().What();
    auto s = fakes::HttpServer::StartTls(*cert);
    ASSERT_TRUE(s) << s.error().What();
    server = std::move(*s);
    UpdaterOptions options;
    options.updater_dir = updater_dir;
    options.logger = log.Logger();
    options.ca_file = cert->cert_file;
    options.retry_step = std::chrono::milliseconds(1);
    options.progress_interval = std::chrono::milliseconds(0);
    service = NewUpdaterService(std::move(options));
    service->SetContext(&ui);
  }

  std::string Target() const { return updater_dir + "/brindlework_1.2.3"; }

  void ExpectNoPartialFile() const {
    for (const auto& e : std::filesystem::directory_iterator(updater_dir)) {
      EXPECT_FALSE(e.path().string().ends_with(".download")) << e.path();
    }
  }
};

TEST_F(DownloadTest, SmallFileInOneRequest) {
  const std::string body = Pattern(kChunkSize);
  server->Serve("/app", 200, body);
  auto r = service->DownloadApp(server->Url("/app?sig=SECRET"), "1.2.3");
  ASSERT_FALSE(r.Error) << r.Error->What();
  EXPECT_TRUE(r.Downloaded);
  EXPECT_EQ(r.FilePath, Target());
  EXPECT_EQ(ReadFile(Target()), body);
  EXPECT_EQ(r.FileHash, *calculateFileHash(Target()));
  struct stat st{};
  ::stat(Target().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  for (const auto& req : server->Requests()) EXPECT_FALSE(req.HasHeader("Range"));
  EXPECT_EQ(server->RequestCount("/app"), 2u);  // HEAD, GET
  EXPECT_EQ(log.All().find("SECRET"), std::string::npos);
  ExpectNoPartialFile();
  auto progress = ui.Events("downloader:progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ((*progress.back().payload)["percentage"], 100.0);
}

TEST_F(DownloadTest, ChunksAtMostFourAtOnceAndJoinedInOrder) {
  const std::string body = Pattern(5 * kChunkSize + 3);
  std::atomic<int> in_flight{0}, most{0};
  server->Route("*", "/big", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "GET") {
      int now = ++in_flight;
      for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
      }
      server->Sleep(std::chrono::milliseconds(50));
      --in_flight;
    }
    res.set_content(body, "application/octet-stream");  // httplib cuts the range (206)
  });
  auto r = service->DownloadApp(server->Url("/big"), "1.2.3");
  ASSERT_FALSE(r.Error) << r.Error->What();
  EXPECT_EQ(ReadFile(Target()), body);
  EXPECT_LE(most.load(), 4);
  EXPECT_GE(most.load(), 2);
  EXPECT_EQ(server->RequestCount("/big"), 7u);  // HEAD + 6 ranges
  EXPECT_TRUE(log.Has("Starting chunked download with 6 chunks of size 1.00 MB each"));
}

TEST_F(DownloadTest, AChunkThatFailsTwiceIsRetried) {
  const std::string body = Pattern(2 * kChunkSize + 10);
  std::atomic<int> failures{0};
  server->Route("*", "/big", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Range") == fmt::format("bytes={}-{}", kChunkSize, 2 * kChunkSize - 1) &&
        failures.fetch_add(1) < 2) {
      res.status = 503;
      res.set_content("busy", "text/plain");
      return;
    }
    res.set_content(body, "application/octet-stream");
  });
  auto r = service->DownloadApp(server->Url("/big"), "1.2.3");
  ASSERT_FALSE(r.Error) << r.Error->What();
  EXPECT_EQ(ReadFile(Target()), body);
  EXPECT_TRUE(log.Has("Retrying chunk 1 (attempt 2 of 3)"));
  EXPECT_TRUE(log.Has("Retrying chunk 1 (attempt 3 of 3)"));
}

TEST_F(DownloadTest, ThreeFailuresKeepTheOldFileAndLeaveNoPartialFile) {
  std::filesystem::create_directories(updater_dir);
  std::ofstream(Target()) << "old program";
  const std::string body = Pattern(2 * kChunkSize + 10);
  server->Route("*", "/big", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Range").starts_with(fmt::format("bytes={}-", kChunkSize))) {
      res.status = 500;  // no body: a body would be cut to the range (416)
      return;
    }
    res.set_content(body, "application/octet-stream");
  });
  auto r = service->DownloadApp(server->Url("/big"), "1.2.3");
  ASSERT_TRUE(r.Error);
  EXPECT_EQ(r.Error->What(), "Chunked download failed: chunk 1: bad response status: 500 Internal Server Error");
  EXPECT_FALSE(r.Downloaded);
  EXPECT_EQ(r.FilePath, "");
  EXPECT_EQ(ReadFile(Target()), "old program");
  ExpectNoPartialFile();
  EXPECT_EQ(service->GetStatus(), "error");
  EXPECT_EQ(ui.Events("updater:error").back().payload->get<std::string>(), r.Error->What());
}

TEST_F(DownloadTest, AServerThatIgnoresRangesIsDownloadedWhole) {
  const std::string body = Pattern(2 * kChunkSize + 10);
  server->Route("*", "/big", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 200;  // whatever was asked
    res.set_header("Accept-Ranges", "none");
    res.set_content(body, "application/octet-stream");
  });
  auto r = service->DownloadApp(server->Url("/big"), "1.2.3");
  ASSERT_FALSE(r.Error) << r.Error->What();
  EXPECT_EQ(ReadFile(Target()), body);
  bool whole_get = false;
  for (const auto& req : server->Requests()) whole_get |= req.method == "GET" && !req.HasHeader("Range");
  EXPECT_TRUE(whole_get);
}

TEST_F(DownloadTest, AShortBodyFails) {
  server->Truncated("/short", Pattern(1000), 5000);
  auto r = service->DownloadApp(server->Url("/short"), "1.2.3");
  ASSERT_TRUE(r.Error);
  EXPECT_FALSE(r.Downloaded);
  EXPECT_FALSE(std::filesystem::exists(Target()));
  ExpectNoPartialFile();
}

TEST_F(DownloadTest, NoContentLengthMeansOneRequestAndNoSizeCheck) {
  const std::string body = Pattern(300000);
  server->Chunked("/stream", body, 4096);
  auto r = service->DownloadUpdater(server->Url("/stream"));
  ASSERT_FALSE(r.Error) << r.Error->What();
  EXPECT_EQ(r.FilePath, service->UpdaterPath());
  EXPECT_EQ(ReadFile(service->UpdaterPath()), body);
  EXPECT_EQ(ui.Events("updater:warning").size(), 1u);
}

TEST_F(DownloadTest, RefusesPlainHttpAndForeignTargetsAndVersions) {
  auto plain = service->DownloadApp("http://127.0.0.1:1/app", "1.2.3");
  ASSERT_TRUE(plain.Error);
  EXPECT_EQ(plain.Error->What(),
            "Failed to create HEAD request: update downloads require https: http://127.0.0.1:1/app");
  for (const std::string& target : {dir.path() + "/evil", updater_dir + "/../x/brindlework_1.2.3",
                                    updater_dir + "/brindlework_1.2", updater_dir + "/sub/updater"}) {
    auto refused = service->DownloadFileChunked(server->Url("/app"), target, kDownloadApp);
    ASSERT_TRUE(refused.Error) << target;
    EXPECT_TRUE(refused.Error->What().starts_with("Refusing download: target ")) << refused.Error->What();
  }
  auto version = service->DownloadApp(server->Url("/app"), "1.2.3/../../x");
  ASSERT_TRUE(version.Error);
  EXPECT_EQ(server->RequestCount(), 0u);
}

// An https address that sends the download on to plain http: the probe, the
// whole download and the chunks all refuse to follow, and the plain server
// is never asked.
TEST_F(DownloadTest, ARedirectToPlainHttpIsRefused) {
  auto plain = fakes::HttpServer::Start();
  ASSERT_TRUE(plain) << plain.error().What();
  const std::string small = Pattern(1000), big = Pattern(2 * kChunkSize + 10);
  (*plain)->Serve("/app", 200, big);
  std::filesystem::create_directories(updater_dir);
  std::ofstream(Target()) << "old program";

  struct Case {
    std::string path;
    std::string head;  // the probe's answer: empty when the probe is redirected too
    std::string want;  // the start of the error
  };
  const std::vector<Case> cases = {
      {"/everything", "", "Failed to get file info: HEAD " + server->Url("/everything")},
      {"/small", small, "Failed to download file: GET " + server->Url("/small")},
      {"/big", big, "Chunked download failed: chunk "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.head.empty())
      server->Route("HEAD", c.path, [body = c.head](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
      });
    server->Redirect(c.path, (*plain)->Url("/app"));
    auto r = service->DownloadApp(server->Url(c.path), "1.2.3");
    ASSERT_TRUE(r.Error);
    EXPECT_TRUE(r.Error->What().starts_with(c.want)) << r.Error->What();
    EXPECT_NE(r.Error->What().find("redirect refused: only https is allowed"), std::string::npos) << r.Error->What();
    EXPECT_FALSE(r.Downloaded);
  }
  EXPECT_EQ((*plain)->RequestCount(), 0u);
  EXPECT_EQ(ReadFile(Target()), "old program");
  ExpectNoPartialFile();
}

TEST_F(DownloadTest, ASecondDownloadWaitsForTheFirst) {
  const std::string body = Pattern(100000);
  std::atomic<int> in_flight{0}, most{0};
  server->Route("*", "/slow", [&](const httplib::Request& req, httplib::Response& res) {
    int now = ++in_flight;
    for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
    }
    if (req.method == "GET") server->Sleep(std::chrono::milliseconds(100));
    --in_flight;
    res.set_content(body, "application/octet-stream");
  });
  std::thread other([&] { EXPECT_FALSE(service->DownloadApp(server->Url("/slow"), "1.2.3").Error); });
  EXPECT_FALSE(service->DownloadApp(server->Url("/slow"), "1.2.3").Error);
  other.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(server->RequestCount("/slow"), 4u);
}

}  // namespace
}  // namespace services
