/*
 * Runs the real downloader against a local fake HTTP server and a temporary roaming folder, then
 * checks the returned result, the files on disk, the requests the server saw and the two logs. The
 * fixture holds what the tests share: the environment override that leads the downloader to the
 * temporary folder, the run-log buffer, the structured-log recorder and the options. A test sets
 * up server routes and options, builds a downloader and passes it asset lists of the form {id,
 * name, url, hash}. Files are written into the cache folder only after the downloader is built,
 * because building it creates that folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pkg/macro/assets_downloader.h"
#include "pkg/macro/assets_test_util.h"
#include "tests/fakes/http_server.h"

namespace macro {
namespace {

using std::chrono::milliseconds;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace macro::testing;

class AssetsDownloaderTest : public ::testing::Test {
 protected:
  // Each test gets its own server, so request counts start from zero. A fatal failure here makes
  // gtest skip the test body, which would otherwise use a null server_.
  void SetUp() override {
    auto started = fakes::HttpServer::Start();
    ASSERT_TRUE(started) << started.error().What();
    server_ = std::move(*started);
    // A short delay keeps the retry tests quick. The value also shows up in the run log, so the
    // lines expected with "in 5ms" must change along with it.
    options_.retry_delay = milliseconds(5);
    // Trace is the level used so that the recorder also gets detailed records, which matters to
    // the test that searches every line for secrets.
    options_.logger = internal::utils::Logger({records_}, internal::utils::Level::kTrace);
  }

  // Reads options_ at the time of the call, so a test must change them first. ASSERT macros cannot
  // be used in a function that returns a value, hence the null result, which each caller checks
  // with ASSERT_TRUE before it goes on.
  std::shared_ptr<AssetsDownloader> Make() {
    auto made = NewAssetsDownloader(buffer_, options_);
    EXPECT_TRUE(made) << made.error().What();
    return made ? *made : nullptr;
  }

  // Spelled out here rather than asked of the downloader, so that a change of the cache location
  // fails a test.
  std::string Folder() const { return roaming_.path() + "/ostlefold/macro_images"; }
  std::string AssetFile(int64_t id) const { return Folder() + "/" + std::to_string(id); }

  // The run-log lines of the given level.
  std::vector<std::string> Lines(std::string_view level) {
    std::vector<std::string> out;
    for (const std::string& line : UserLines(*buffer_)) {
      // The added space makes the level match as a whole word at the start of the line.
      if (line.starts_with(std::string(level) + " ")) out.push_back(line);
    }
    return out;
  }

  TempFolder roaming_;
  // Must stay below roaming_: members are initialised in declaration order and this one needs the
  // folder's path. It is also destroyed before the folder is.
  ScopedEnv appdata_{"APPDATA", roaming_.path().c_str()};
  std::unique_ptr<fakes::HttpServer> server_;
  std::shared_ptr<QueuedLogBuffer> buffer_ = NewQueuedLogBuffer(1000);
  std::shared_ptr<RecordingWriter> records_ = std::make_shared<RecordingWriter>();
  AssetsDownloaderOptions options_;
};

TEST_F(AssetsDownloaderTest, CreatesTheCacheFolderUnderTheRoamingFolder) {
  auto d = Make();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->FolderPath(), Folder());
  EXPECT_TRUE(std::filesystem::is_directory(Folder()));
  // ElementsAre fixes the number, order and full text of the run-log lines, so an additional line
  // fails the test too.
  EXPECT_THAT(UserLines(*buffer_), ElementsAre("INFO 📁 Creating assets directory at: " + Folder(),
                                               "INFO ✅ Assets downloader initialized successfully"));
  EXPECT_THAT(records_->Lines(), Contains("info Initializing assets downloader module=assets_downloader"));
  // An existing folder is fine.
  EXPECT_TRUE(NewAssetsDownloader(buffer_, options_));
}

TEST_F(AssetsDownloaderTest, FailsWithoutRoamingFolder) {
  ScopedEnv appdata("APPDATA", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  // Calls the factory directly because Make() would record the expected error as a test failure.
  auto made = NewAssetsDownloader(buffer_, options_);
  ASSERT_FALSE(made);
  EXPECT_THAT(made.error().What(), StartsWith("failed to get roaming directory: "));
  EXPECT_THAT(UserLines(*buffer_), ElementsAre(StartsWith("ERROR ❌ Failed to get user config directory: ")));
}

TEST_F(AssetsDownloaderTest, FailsWhenTheFolderCannotBeCreated) {
  std::string file = roaming_.path() + "/plain";
  // The roaming path now names a plain file, and no directory can be created beneath a file.
  // Unlike a permission change, this also fails for a privileged user.
  WriteFile(file, "x");
  ScopedEnv appdata("APPDATA", file.c_str());
  auto made = NewAssetsDownloader(buffer_, options_);
  ASSERT_FALSE(made);
  EXPECT_THAT(made.error().What(), StartsWith("failed to create directory: "));
  EXPECT_THAT(Lines("ERROR"), ElementsAre(StartsWith("ERROR ❌ Failed to create assets directory: ")));
}

TEST_F(AssetsDownloaderTest, DownloadsAFreshAsset) {
  server_->Serve("/a.png", 200, "picture");
  auto d = Make();
  ASSERT_TRUE(d);
  // Drops the lines written during construction, so that the exact list below holds only those of
  // the download.
  buffer_->Clear();
  ASSERT_TRUE(d->DownloadAssets({{7, "a", server_->Url("/a.png"), Md5("picture")}}));

  EXPECT_EQ(ReadFile(AssetFile(7)), "picture");
  // The listing must hold the final name alone; a leftover temporary file would appear as a second
  // entry.
  EXPECT_THAT(ListDir(Folder()), ElementsAre("7"));
  struct stat st{};
  ASSERT_EQ(stat(AssetFile(7).c_str(), &st), 0);
  // The mask can be read only by setting it, so a throwaway value goes in and the old one is put
  // back at once. With a mask of 022 the file must have mode 0666 & ~022 = 0644, the mode an
  // ordinarily created file gets.
  mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  // The path line is expected twice in a row. In the success line the first 7 is the asset ID and
  // the second the length of "picture"; they are equal by coincidence.
  EXPECT_THAT(
      UserLines(*buffer_),
      ElementsAre("INFO 📦 Starting download of 1 assets", "INFO 🔄 Processing asset 1 of 1 (ID: 7)",
                  "DEBUG 🔍 Generated asset path: " + AssetFile(7), "DEBUG 🔍 Generated asset path: " + AssetFile(7),
                  "INFO 📥 Downloading asset ID 7 from URL: " + server_->Url("/a.png"),
                  "INFO ✅ Successfully downloaded asset ID 7 (7 bytes written)",
                  "INFO ✅ Successfully downloaded all 1 assets"));
  EXPECT_THAT(records_->Lines(),
              Contains(AllOf(StartsWith("info Download completed successfully"), HasSubstr("assetId=7 bytes=7"))));
}

TEST_F(AssetsDownloaderTest, EmptyListSucceedsWithTheSummaryLines) {
  auto d = Make();
  ASSERT_TRUE(d);
  buffer_->Clear();
  // With no assets the call still succeeds, and the opening and closing lines appear with nothing
  // between them.
  ASSERT_TRUE(d->DownloadAssets({}));
  EXPECT_THAT(UserLines(*buffer_),
              ElementsAre("INFO 📦 Starting download of 0 assets", "INFO ✅ Successfully downloaded all 0 assets"));
}

TEST_F(AssetsDownloaderTest, CachedAssetsSendNoRequest) {
  struct Case {
    std::string content;
    std::string hash;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"picture", Md5("picture"), "INFO ✅ Asset 7 already downloaded and hash matches"},
      // Without a hash even a damaged file is kept.
      {"damaged", "", "INFO ✅ Asset 7 already downloaded"},
  };
  // The route is valid on purpose: a needless download would succeed, and the request count would
  // give it away.
  server_->Serve("/a.png", 200, "picture");
  auto d = Make();
  ASSERT_TRUE(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile(AssetFile(7), c.content);
    buffer_->Clear();
    ASSERT_TRUE(d->DownloadAssets({{7, "a", server_->Url("/a.png"), c.hash}}));
    // Counts requests to all paths since the server started, so the second pass also covers the
    // first.
    EXPECT_EQ(server_->RequestCount(), 0u);
    EXPECT_EQ(ReadFile(AssetFile(7)), c.content);
    // Contains compares whole lines, so the shorter text of the second case is not satisfied by
    // the "hash matches" line of the first.
    EXPECT_THAT(Lines("INFO"), Contains(c.line));
  }
}

TEST_F(AssetsDownloaderTest, StaleFileIsDownloadedAgain) {
  server_->Serve("/a.png", 200, "new picture");
  auto d = Make();
  ASSERT_TRUE(d);
  // Has to follow Make(), which creates the folder. The content does not fit the hash passed
  // below, and that mismatch is what forces the new download.
  WriteFile(AssetFile(7), "old picture");
  ASSERT_TRUE(d->DownloadAssets({{7, "a", server_->Url("/a.png"), Md5("new picture")}}));
  EXPECT_EQ(ReadFile(AssetFile(7)), "new picture");
  EXPECT_THAT(Lines("INFO"), Contains("INFO 🔄 Asset 7 already downloaded but hash does not match, redownloading..."));
}

TEST_F(AssetsDownloaderTest, NotFoundFailsThreeTimesWithTheExactLines) {
  auto d = Make();
  ASSERT_TRUE(d);
  buffer_->Clear();
  // The second asset shows that the list is abandoned at the first asset that fails for good.
  auto s = d->DownloadAssets({{7, "a", server_->Url("/missing.png"), ""}, {8, "b", server_->Url("/b.png"), ""}});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().What(), "failed to download asset 7: bad status code: 404");
  EXPECT_EQ(server_->RequestCount("/missing.png"), 3u);
  EXPECT_EQ(server_->RequestCount("/b.png"), 0u);  // later assets are not tried
  const std::string status = "ERROR ❌ Received non-OK status code 404 for asset ID 7: status code: 404";
  std::vector<std::string> lines = UserLines(*buffer_);
  // The five lines skipped below are the start line, the processing line, two path lines and the
  // downloading line. Without this check, begin() + 5 could lie past the end of a shorter list.
  ASSERT_GE(lines.size(), 5u);
  // Three attempts give three status lines but only two retry lines, since nothing follows the
  // last attempt. The downloading line is not repeated for each attempt either.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 5, lines.end()),
              ElementsAre(status, "ERROR ❌ Failed to download asset ID 7 on attempt 1: bad status code: 404",
                          "INFO 🔄 Retrying download of asset ID 7 in 5ms",  //
                          status, "ERROR ❌ Failed to download asset ID 7 on attempt 2: bad status code: 404",
                          "INFO 🔄 Retrying download of asset ID 7 in 5ms",  //
                          status, "ERROR ❌ Failed to download asset ID 7 on attempt 3: bad status code: 404",
                          "ERROR ❌ Failed to download asset 7: bad status code: 404"));
  EXPECT_THAT(ListDir(Folder()), ElementsAre());
}

TEST_F(AssetsDownloaderTest, FlakyServerSucceedsOnTheThirdAttempt) {
  server_->Flaky("/a.png", 2, "picture");
  auto d = Make();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->DownloadAssets({{7, "a", server_->Url("/a.png"), Md5("picture")}}));
  // Two failed answers and one good one make three requests, which is just within the three
  // attempts.
  EXPECT_EQ(server_->RequestCount(), 3u);
  EXPECT_THAT(ListDir(Folder()), ElementsAre("7"));
  EXPECT_EQ(ReadFile(AssetFile(7)), "picture");
}

TEST_F(AssetsDownloaderTest, FailedDownloadKeepsTheOldFileAndLeavesNoTemporaryFile) {
  struct Case {
    std::string name;
    std::function<void(fakes::HttpServer&)> route;
    // Only a prefix of the expected error, because the truncated case goes on with text that
    // follows "GET ".
    std::string error;
  };
  // Fits neither the old file nor any body served below. The cached file therefore never counts as
  // current, and each case really reaches the server.
  const std::string wanted = Md5("good picture");
  const std::vector<Case> cases = {
      {"truncated", [](fakes::HttpServer& s) { s.Truncated("/a.png", "good", 1000); },
       "failed to download asset 7: failed to write file: GET "},
      {"wrong hash", [](fakes::HttpServer& s) { s.Serve("/a.png", 200, "bad picture"); },
       "failed to download asset 7: download failed: failed to verify file hash: hash mismatch: expected " + wanted +
           ", got " + Md5("bad picture")},
  };
  auto d = Make();
  ASSERT_TRUE(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.route(*server_);
    // Restored for every case, so a file damaged by one case cannot affect the next.
    WriteFile(AssetFile(7), "old picture");
    auto s = d->DownloadAssets({{7, "a", server_->Url("/a.png"), wanted}});
    ASSERT_FALSE(s);
    EXPECT_THAT(s.error().What(), StartsWith(c.error));
    EXPECT_EQ(ReadFile(AssetFile(7)), "old picture");
    EXPECT_THAT(ListDir(Folder()), ElementsAre("7"));
  }
}

TEST_F(AssetsDownloaderTest, UpperCaseHashNeverMatches) {
  server_->Serve("/a.png", 200, "picture");
  auto d = Make();
  ASSERT_TRUE(d);
  // Same digest, different letter case. The test relies on the digest containing at least one
  // letter from a to f, as toupper leaves digits alone.
  std::string upper = Md5("picture");
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
  auto s = d->DownloadAssets({{7, "a", server_->Url("/a.png"), upper}});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().What(), HasSubstr("hash mismatch: expected " + upper + ", got " + Md5("picture")));
  EXPECT_THAT(ListDir(Folder()), ElementsAre());
}

TEST_F(AssetsDownloaderTest, FollowsAtMostTenRedirects) {
  // Ten redirects are the most that may succeed; the loop below needs more and must end with an
  // error instead of running on.
  server_->RedirectChain("/ten", 10, "picture");
  server_->RedirectLoop("/loop");
  auto d = Make();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->DownloadAssets({{7, "a", server_->Url("/ten"), Md5("picture")}}));
  EXPECT_EQ(ReadFile(AssetFile(7)), "picture");

  auto s = d->DownloadAssets({{8, "b", server_->Url("/loop"), ""}});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().What(), AllOf(StartsWith("failed to download asset 8: failed to download from URL: GET "),
                                      HasSubstr("stopped after 10 redirects")));
  EXPECT_THAT(Lines("ERROR"), Contains(StartsWith("ERROR ❌ Failed to download asset ID 8: GET ")));
}

TEST_F(AssetsDownloaderTest, RefusesFileUrls) {
  std::string secret = roaming_.path() + "/secret";
  // The file really exists, so the refusal cannot be explained by a missing file.
  WriteFile(secret, "private");
  server_->Redirect("/to-file", "file://" + secret);
  auto d = Make();
  ASSERT_TRUE(d);
  // Covers both ways to reach a file URL: by a redirect from an HTTP answer and directly from the
  // asset list.
  for (const std::string& url : {server_->Url("/to-file"), "file://" + secret}) {
    SCOPED_TRACE(url);
    auto s = d->DownloadAssets({{7, "a", url, ""}});
    ASSERT_FALSE(s);
    EXPECT_THAT(s.error().What(), StartsWith("failed to download asset 7: failed to download from URL: GET "));
    EXPECT_THAT(ListDir(Folder()), ElementsAre());
  }
}

TEST_F(AssetsDownloaderTest, IgnoresProxyEnvironment) {
  // Points both variables at a loopback port where no proxy is expected, so a client that obeyed
  // them would fail to fetch the asset.
  ScopedEnv http_proxy("http_proxy", "http://127.0.0.1:1");
  ScopedEnv all_proxy("ALL_PROXY", "http://127.0.0.1:1");
  server_->Serve("/a.png", 200, "picture");
  auto d = Make();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->DownloadAssets({{7, "a", server_->Url("/a.png"), ""}}));
  EXPECT_EQ(ReadFile(AssetFile(7)), "picture");
}

TEST_F(AssetsDownloaderTest, TimeLimitsEndEveryAttempt) {
  // Both limits must be set before Make(), which hands options_ to the downloader. They are small
  // because each one is run into three times.
  options_.header_timeout = milliseconds(100);
  options_.request_timeout = milliseconds(400);
  server_->SlowHeaders("/slow-headers", milliseconds(10000), "picture");
  server_->SlowBody("/slow-body", milliseconds(200), "picture", 1);
  auto d = Make();
  ASSERT_TRUE(d);

  auto headers = d->DownloadAssets({{7, "a", server_->Url("/slow-headers"), ""}});
  ASSERT_FALSE(headers);
  EXPECT_THAT(headers.error().What(), AllOf(StartsWith("failed to download asset 7: failed to download from URL: "),
                                            HasSubstr("awaiting response headers")));
  // Here the headers arrive in time, so the limit on the whole request has to end the attempt. The
  // error therefore speaks of writing the file and not of awaiting headers.
  auto body = d->DownloadAssets({{8, "b", server_->Url("/slow-body"), ""}});
  ASSERT_FALSE(body);
  EXPECT_THAT(body.error().What(),
              AllOf(StartsWith("failed to download asset 8: failed to write file: "), HasSubstr("timed out")));
  // Timeouts are retried like bad status codes, three requests for each asset.
  EXPECT_EQ(server_->RequestCount("/slow-headers"), 3u);
  EXPECT_EQ(server_->RequestCount("/slow-body"), 3u);
  EXPECT_THAT(ListDir(Folder()), ElementsAre());
}

TEST_F(AssetsDownloaderTest, StoresTheDecodedBodyOfACompressedAnswer) {
  const std::string body(4096, 'p');
  server_->Gzip("/a.png", body);
  auto d = Make();
  ASSERT_TRUE(d);
  // The hash is taken over the 4096 plain bytes, so verification must run on the decoded body and
  // not on the compressed bytes sent.
  ASSERT_TRUE(d->DownloadAssets({{7, "a", server_->Url("/a.png"), Md5(body)}}));
  EXPECT_EQ(ReadFile(AssetFile(7)), body);
}

TEST_F(AssetsDownloaderTest, RefusesAnswersOverTheSizeCap) {
  // One byte over the limit, the smallest body that must be refused.
  server_->Serve("/huge", 200, std::string(kAssetMaxBytes + 1, 'x'));
  auto d = Make();
  ASSERT_TRUE(d);
  auto s = d->DownloadAssets({{7, "a", server_->Url("/huge"), ""}});
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().What(), HasSubstr("response too large"));
  EXPECT_THAT(ListDir(Folder()), ElementsAre());
}

TEST_F(AssetsDownloaderTest, NoLineShowsQueryOrUserInfo) {
  server_->Serve("/a.png", 200, "picture");
  auto d = Make();
  ASSERT_TRUE(d);
  auto with_secrets = [&](std::string_view path) {
    std::string url = server_->Url(path);
    return url.replace(url.find("//") + 2, 0, "user:pa55word@") + "?signature=s3cret";
  };
  ASSERT_TRUE(d->DownloadAssets({{7, "a", with_secrets("/a.png"), ""}}));
  // The two failing downloads bring error lines into the check as well, since these could also
  // quote the URL.
  ASSERT_FALSE(d->DownloadAssets({{8, "b", with_secrets("/missing.png"), ""}}));
  ASSERT_FALSE(d->DownloadAssets({{9, "c", with_secrets("/huge-or-not"), "x"}}));
  // The query must still reach the server; only the log lines leave it out.
  EXPECT_EQ(server_->Requests().front().query, "signature=s3cret");

  std::vector<std::string> lines = UserLines(*buffer_);
  // Pools the structured records with the run log, so one loop checks both.
  for (const std::string& r : records_->Lines()) lines.push_back(r);
  EXPECT_THAT(lines, Contains("INFO 📥 Downloading asset ID 7 from URL: " + server_->Url("/a.png")));
  for (const std::string& line : lines) {
    EXPECT_THAT(line, AllOf(Not(HasSubstr("s3cret")), Not(HasSubstr("pa55word")), Not(HasSubstr("user:"))));
  }
}

}  // namespace
}  // namespace macro
