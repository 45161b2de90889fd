// The reporting writer and client used from many threads at once, as the
// workbench logger is.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/http_server.h"
#include "utils/error_reporting.h"
#include "utils/logger.h"
#include "utils/reporting_writer.h"

namespace utils {
namespace {

using namespace std::chrono_literals;

TEST(ErrorReportingConcurrencyTest, ManyThreadsLogAndFlush) {
  auto server = fakes::HttpServer::Start();
  ASSERT_TRUE(server) << server.error().What();
  (*server)->Serve("/api/9/store/", 200, "{}", "application/json");
  ReporterOptions options;
  options.dsn = "http://k@127.0.0.1:" + std::to_string((*server)->Port()) + "/9";
  options.queue_size = 1000;
  auto made = ErrorReporter::New(options);
  ASSERT_TRUE(made && *made);
  auto reporter = *made;
  Logger log({std::make_shared<ReportingWriter>(reporter)}, Level::kDebug);

  constexpr int kThreads = 6;
  constexpr int kErrorsEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kErrorsEach; i++) {
        log.Info("step", {{"thread", t}});
        log.Error("failed", {{"thread", t}});
        (void)reporter->Flush(1ms);
      }
    });
  }
  std::thread flusher([&] { (void)FlushAllReporters(5ms); });
  for (auto& th : threads) th.join();
  flusher.join();
  ASSERT_TRUE(reporter->Flush(20s));
  EXPECT_EQ((*server)->RequestCount(), static_cast<size_t>(kThreads * kErrorsEach));
  EXPECT_EQ(reporter->Dropped(), 0u);
}

}  // namespace
}  // namespace utils
