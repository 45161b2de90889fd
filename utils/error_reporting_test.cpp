#include "utils/error_reporting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "utils/builtin_settings.h"

namespace utils {
namespace {

using ::testing::HasSubstr;

TEST(ParseDsnTest, Table) {
  struct Case {
    const char* dsn;
    const char* store_url;  // null: an error with `error`
    const char* key;
    const char* error;
  };
  const Case cases[] = {
      {"https://abc123@o1.ingest.example.test/42", "https://o1.ingest.example.test/api/42/store/", "abc123", nullptr},
      {"http://k@127.0.0.1:9000/7", "http://127.0.0.1:9000/api/7/store/", "k", nullptr},
      {"https://k:secret@host.test/sub/path/99/", "https://host.test/sub/path/api/99/store/", "k", nullptr},
      {"https://k@[::1]:8080/5", "https://[::1]:8080/api/5/store/", "k", nullptr},
      {"host.test/1", nullptr, nullptr, "invalid DSN: no scheme"},
      {"ftp://k@host.test/1", nullptr, nullptr, "invalid DSN: scheme must be http or https"},
      {"https://host.test/1", nullptr, nullptr, "invalid DSN: no public key"},
      {"https://@host.test/1", nullptr, nullptr, "invalid DSN: no public key"},
      {"https://k@host.test", nullptr, nullptr, "invalid DSN: no project id"},
      {"https://k@host.test/", nullptr, nullptr, "invalid DSN: no project id"},
      {"https://k@/1", nullptr, nullptr, "invalid DSN: no host"},
      {"https://k@host.test:0/1", nullptr, nullptr, "invalid DSN: bad port"},
      {"https://k@host.test:http/1", nullptr, nullptr, "invalid DSN: bad port"},
      {"https://k@host.test/a-b", nullptr, nullptr, "invalid DSN: bad project id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    auto dsn = ParseDsn(c.dsn);
    if (c.store_url == nullptr) {
      ASSERT_FALSE(dsn);
      EXPECT_EQ(dsn.error().What(), c.error);
      continue;
    }
    ASSERT_TRUE(dsn) << dsn.error().What();
    EXPECT_EQ(dsn->StoreUrl(), c.store_url);
    EXPECT_EQ(dsn->public_key, c.key);
  }
  auto with_secret = ParseDsn("https://k:secret@host.test/3");
  ASSERT_TRUE(with_secret);
  EXPECT_EQ(with_secret->secret_key, "secret");
}

TEST(ErrorReporterTest, EmptyDsnMeansNotConfigured) {
  auto reporter = ErrorReporter::New(ReporterOptions{});
  ASSERT_TRUE(reporter);
  EXPECT_EQ(*reporter, nullptr);
}

TEST(ErrorReporterTest, EventShapeAndAuthHeader) {
  ReporterOptions options;
  options.dsn = "https://pub@host.test/4";
  options.environment = "staging";
  options.release = "1.0.9";
  options.tags = {{"version", "1.0.9"}};
  options.attach_stacktrace = true;
  auto made = ErrorReporter::New(options);
  ASSERT_TRUE(made && *made);
  auto& reporter = **made;

  const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1798722000));
  EXPECT_EQ(reporter.AuthHeader(t), "Sentry sentry_version=7, sentry_client=brindlework-reporter/" +
                                        std::string(ProgramVersion()) +
                                        ", sentry_timestamp=1798722000, sentry_key=pub");

  ReportEvent event;
  event.time = t;
  event.level = "fatal";
  event.message = "it broke";
  event.error = "boom";
  event.extra = {{"port", 5555}};
  event.breadcrumbs = {{t, "info", "before"}};
  event.stack = CaptureStack();
  auto json = reporter.EventJson(event);
  EXPECT_THAT(json["event_id"].get<std::string>(), ::testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_EQ(json["timestamp"], "2026-12-31T13:00:00Z");
  EXPECT_EQ(json["level"], "fatal");
  EXPECT_EQ(json["message"]["formatted"], "it broke");
  EXPECT_EQ(json["environment"], "staging");
  EXPECT_EQ(json["release"], "1.0.9");
  EXPECT_EQ(json["tags"], nlohmann::json({{"version", "1.0.9"}}));
  EXPECT_EQ(json["extra"], nlohmann::json({{"port", 5555}}));
  EXPECT_EQ(json["breadcrumbs"]["values"],
            nlohmann::json::array({{{"timestamp", "2026-12-31T13:00:00Z"}, {"level", "info"}, {"message", "before"}}}));
  const auto& exception = json["exception"]["values"][0];
  EXPECT_EQ(exception["value"], "boom");
  ASSERT_FALSE(exception["stacktrace"]["frames"].empty());
  EXPECT_THAT(exception["stacktrace"]["frames"][0]["instruction_addr"].get<std::string>(), ::testing::StartsWith("0x"));
  EXPECT_NE(json["event_id"], reporter.EventJson(event)["event_id"]) << "a new identifier per event";

  ReportEvent message_only;
  message_only.message = "no error attached";
  message_only.stack = CaptureStack();
  auto plain = reporter.EventJson(message_only);
  EXPECT_FALSE(plain.contains("exception"));
  EXPECT_FALSE(plain["threads"]["values"][0]["stacktrace"]["frames"].empty());
}

}  // namespace
}  // namespace utils
