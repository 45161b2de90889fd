// The error-reporting client and the logger's reporting writer against a
// loopback receiver that records what arrives at the store endpoint.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/env.h"
#include "tests/fakes/http_server.h"
#include "utils/error_reporting.h"
#include "utils/logger.h"
#include "utils/reporting_writer.h"
#include "utils/sentry_setup.h"

namespace utils {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = fakes::HttpServer::Start();
    ASSERT_TRUE(server) << server.error().What();
    server_ = std::move(*server);
    server_->Serve("/api/42/store/", 200, R"({"id":"x"})", "application/json");
  }
  std::string Dsn() const { return "http://publickey@127.0.0.1:" + std::to_string(server_->Port()) + "/42"; }
  std::shared_ptr<ErrorReporter> Reporter(ReporterOptions options = {}) {
    options.dsn = Dsn();
    options.environment = "staging";
    options.release = "1.0.9";
    options.tags = {{"version", "1.0.9"}};
    options.attach_stacktrace = true;
    auto made = ErrorReporter::New(std::move(options));
    EXPECT_TRUE(made && *made);
    return made ? *made : nullptr;
  }
  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : server_->Requests()) out.push_back(nlohmann::json::parse(r.body));
    return out;
  }

  std::unique_ptr<fakes::HttpServer> server_;
};

TEST_F(ReceiverTest, AnErrorRecordBecomesOneEventWithBreadcrumbsWithoutFields) {
  auto reporter = Reporter();
  Logger log({std::make_shared<ReportingWriter>(reporter)}, Level::kDebug);
  const Logger sub = log.With("function", "insertBlock");
  sub.Debug("graph loaded", {{"params", "{\"nodes\":\"the whole secret graph\"}"}});
  sub.Warn("slow answer", {{"seconds", 3}});
  sub.Error("Failed to insert block", {Err(base::Error("node not found")), {"port", 5555}});
  ASSERT_TRUE(reporter->Flush(10s));

  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/42/store/");
  EXPECT_EQ(request.Header("Content-Type"), "application/json");
  EXPECT_THAT(request.Header("X-Sentry-Auth"),
              StartsWith("Sentry sentry_version=7, sentry_client=brindlework-reporter/"));
  EXPECT_THAT(request.Header("X-Sentry-Auth"), HasSubstr(", sentry_key=publickey"));
  EXPECT_THAT(request.body, Not(HasSubstr("the whole secret graph")));

  const auto event = nlohmann::json::parse(request.body);
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["message"]["formatted"], "Failed to insert block");
  EXPECT_EQ(event["environment"], "staging");
  EXPECT_EQ(event["release"], "1.0.9");
  EXPECT_EQ(event["tags"]["version"], "1.0.9");
  EXPECT_EQ(event["exception"]["values"][0]["value"], "node not found");
  EXPECT_FALSE(event["exception"]["values"][0]["stacktrace"]["frames"].empty());
  EXPECT_EQ(event["extra"], nlohmann::json({{"function", "insertBlock"}, {"port", 5555}}));
  const auto& crumbs = event["breadcrumbs"]["values"];
  ASSERT_EQ(crumbs.size(), 2u);
  EXPECT_EQ(crumbs[0]["level"], "debug");
  EXPECT_EQ(crumbs[0]["message"], "graph loaded");
  EXPECT_EQ(crumbs[1]["level"], "warning");
  EXPECT_EQ(crumbs[1]["message"], "slow answer");
  for (const auto& c : crumbs) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : c.items()) keys.push_back(k);
    EXPECT_THAT(keys, ::testing::UnorderedElementsAre("timestamp", "level", "message"));
  }
}

TEST_F(ReceiverTest, FatalAndPanicRecordsAreSentBeforeTheLoggerReturns) {
  auto reporter = Reporter();
  Logger log({std::make_shared<ReportingWriter>(reporter)}, Level::kInfo);
  log.Fatal("cannot go on");
  EXPECT_EQ(server_->RequestCount(), 1u) << "the writer waited for the send";
  log.Panic("fault");
  ASSERT_EQ(server_->RequestCount(), 2u);
  auto events = Events();
  EXPECT_EQ(events[0]["level"], "fatal");
  EXPECT_EQ(events[1]["level"], "fatal");
  EXPECT_EQ(events[1]["message"]["formatted"], "fault");
}

TEST_F(ReceiverTest, FlushGivesUpAtItsTimeOut) {
  server_->SlowHeaders("/api/42/store/", 60s, "{}");
  auto reporter = Reporter();
  ReportEvent event;
  event.message = "stuck";
  reporter->Capture(event);
  EXPECT_FALSE(reporter->Flush(50ms));
  EXPECT_FALSE(FlushAllReporters(20ms));

  // A fatal record waits only as long as the writer is told.
  ReportingWriterOptions quick;
  quick.fatal_flush = 20ms;
  Logger log({std::make_shared<ReportingWriter>(reporter, quick)}, Level::kInfo);
  log.Fatal("also stuck");
  SUCCEED() << "returned after its flush time-out";
}

TEST_F(ReceiverTest, AFullQueueDropsInsteadOfWaiting) {
  server_->SlowHeaders("/api/42/store/", 60s, "{}");
  ReporterOptions options;
  options.queue_size = 2;
  auto reporter = Reporter(options);
  ReportEvent event;
  for (int i = 0; i < 6; i++) reporter->Capture(event);
  // At most one is being sent and two wait.
  EXPECT_GE(reporter->Dropped(), 3u);
}

TEST_F(ReceiverTest, AFailingReceiverDoesNotStopLaterReports) {
  server_->Flaky("/api/42/store/", 1, "{}", 500);
  auto reporter = Reporter();
  ReportEvent event;
  reporter->Capture(event);
  reporter->Capture(event);
  ASSERT_TRUE(reporter->Flush(10s));
  EXPECT_EQ(server_->RequestCount(), 2u);
}

TEST_F(ReceiverTest, FlushAllReachesEveryReporter) {
  auto first = Reporter();
  auto second = Reporter();
  ReportEvent event;
  first->Capture(event);
  second->Capture(event);
  EXPECT_TRUE(FlushAllReporters(10s));
  EXPECT_EQ(server_->RequestCount(), 2u);
}

TEST_F(ReceiverTest, NothingIsSentWithAnEmptyDsn) {
  base::testing::TempDir dir;
  WorkbenchLoggerOptions options;
  options.logs_dir = [&]() -> base::Result<std::string> { return dir / "logs"; };
  options.console = std::tmpfile();
  options.notices = std::tmpfile();
  AppConfig config;
  config.Sentry.Enabled = true;
  config.Sentry.DSN = "";
  auto made = NewWorkbenchLogger(config, options);
  EXPECT_EQ(made.writers, 2);
  EXPECT_EQ(made.reporter, nullptr);
  made.logger.Error("an error nobody receives");
  made.logger.Fatal("a fatal one");
  EXPECT_TRUE(FlushAllReporters(10s));
  EXPECT_EQ(server_->RequestCount(), 0u);
  std::fclose(options.console);
  std::fclose(options.notices);
}

TEST_F(ReceiverTest, SetupSentry) {
  std::FILE* err = std::tmpfile();
  auto read = [&] {
    std::fflush(err);
    std::rewind(err);
    std::string s(4096, '\0');
    s.resize(std::fread(s.data(), 1, s.size(), err));
    return s;
  };
  SentryConfig disabled{"not a dsn", false, "staging", "1.0.9"};
  EXPECT_EQ(setupSentry(disabled, err), 0);
  EXPECT_EQ(ProcessReporter(), nullptr);

  SentryConfig empty{"", true, "staging", "1.0.9"};
  EXPECT_EQ(setupSentry(empty, err), 0);
  EXPECT_EQ(ProcessReporter(), nullptr);
  EXPECT_EQ(read(), "");

  SentryConfig bad{"https://no-key.example.test/1", true, "staging", "1.0.9"};
  EXPECT_EQ(setupSentry(bad, err), 1);
  EXPECT_EQ(read(), "sentry.Init: invalid DSN: no public key\n");

  SentryConfig good{Dsn(), true, "staging", "1.0.9"};
  EXPECT_EQ(setupSentry(good, err), 0);
  ASSERT_NE(ProcessReporter(), nullptr);
  ReportEvent event;
  event.message = "through the process's reporter";
  ProcessReporter()->Capture(event);
  EXPECT_TRUE(FlushAllReporters(10s));
  ASSERT_EQ(server_->RequestCount(), 1u);
  auto sent = Events()[0];
  EXPECT_EQ(sent["tags"]["version"], "1.0.9");
  EXPECT_FALSE(sent["threads"]["values"][0]["stacktrace"]["frames"].empty());
  SetProcessReporter(nullptr);
  std::fclose(err);
}

}  // namespace
}  // namespace utils
