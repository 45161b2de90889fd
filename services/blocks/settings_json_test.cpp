// The size limit of settings maps, at the limit and one byte over, through
// both places a map is decoded: onto a record and in the form check.
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "services/blocks/log_config.h"
#include "services/blocks/settings_json.h"
#include "services/blocks/validate_node_config.h"

namespace blocks {
namespace {

// A log block's settings whose JSON text is exactly `size` bytes long.
types::ValueMap SettingsOfSize(size_t size) {
  auto with_message = [](size_t length) {
    return types::ValueMap{{"label", types::Value(std::string("Log"))},
                           {"message", types::Value(std::string(length, 'm'))}};
  };
  const size_t frame = EncodeSettingsMap(with_message(0))->size();
  types::ValueMap map = with_message(size - frame);
  EXPECT_EQ(EncodeSettingsMap(map)->size(), size);
  return map;
}

TEST(SettingsMapLimitTest, AtTheLimitDecodesOneByteOverIsRefused) {
  const size_t limit = base::json::kMaxSettingsMapBytes;
  const std::string refused =
      fmt::format("json: settings map of {} bytes exceeds the limit of {} bytes", limit + 1, limit);

  LogBlockConfig record = LogBlockConfig::Defaults();
  EXPECT_FALSE(DecodeMapOnto(SettingsOfSize(limit), &record).has_value());
  EXPECT_GT(record.Message.size(), limit - 64);
  EXPECT_EQ(record.Label, "Log");

  auto failed = DecodeMapOnto(SettingsOfSize(limit + 1), &record);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->Step, MapDecodeStep::kDecode);
  EXPECT_EQ(failed->Error.What(), refused);

  ::testing::internal::CaptureStdout();
  types::ValueMap at = ValidateNodeConfig("log", SettingsOfSize(limit));
  types::ValueMap over = ValidateNodeConfig("log", SettingsOfSize(limit + 1));
  (void)::testing::internal::GetCapturedStdout();
  // At the limit the map is decoded and checked field by field (a megabyte
  // message may fail its own checks), never refused as a whole.
  EXPECT_FALSE(at.contains("error"));
  EXPECT_EQ(over.at("hasError"), types::Value(true));
  ASSERT_TRUE(over.contains("error"));
  EXPECT_EQ(over.at("error"), types::Value(refused));
}

}  // namespace
}  // namespace blocks
