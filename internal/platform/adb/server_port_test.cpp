/*
 * Sets the port variable to good and bad values and checks the port that comes back together with
 * the warning records written on the way. A second test checks that the ADB manager's default
 * set-up takes its port from the same variable.
 */
#include "internal/platform/adb/server_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/platform/adb/adb_manager.h"
#include "internal/platform/adb/testing/adb_env.h"
#include "internal/utils/testing/recording_writer.h"

namespace platform::adb {
namespace {

using internal::utils::testing::RecordingWriter;

TEST(ServerPortTest, TheVariableNamesADecimalPortOrTheDefaultIsUsedWithAWarning) {
  struct Case {
    std::optional<std::string> value;
    uint16_t want;
    bool warns;
  };
  // Rows sit on both sides of the range, 1 and 65535 against 0 and 65536. The signs, blanks and
  // hex prefix are forms that a laxer number parser would take; here they give the default and a
  // warning.
  const Case cases[] = {
      {std::nullopt, 5037, false},
      {"15037", 15037, false},
      {"1", 1, false},
      {"65535", 65535, false},
      {"0", 5037, true},
      {"65536", 5037, true},
      {"-1", 5037, true},
      {"+5038", 5037, true},
      {" 5038", 5037, true},
      {"5038 ", 5037, true},
      {"0x13ad", 5037, true},
      {"", 5037, true},
      {"5038a", 5037, true},
      {"99999999999999999999", 5037, true},
  };
  for (const Case& c : cases) {
    // Tells an unset variable from an empty one in a failure's trace.
    SCOPED_TRACE(c.value.value_or("<unset>"));
    testing::ScopedEnv env(kServerPortVariable, c.value);
    auto writer = std::make_shared<RecordingWriter>();
    internal::utils::Logger logger({writer}, internal::utils::Level::kTrace);
    EXPECT_EQ(ServerPortFromEnvironment(logger), c.want);
    auto records = writer->Records();
    if (!c.warns) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    // Stops before records[0] is read if nothing was logged. The rows that warn hold a value, so
    // *c.value below is valid.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, internal::utils::Level::kWarn);
    EXPECT_EQ(records[0].Field("value"), *c.value);
  }
}

// The inner block ends the first setting's lifetime before the second object unsets the variable,
// so the two do not overlap.
TEST(ServerPortTest, TheDefaultSetUpTakesThePortFromTheEnvironment) {
  {
    testing::ScopedEnv env(kServerPortVariable, "15123");
    EXPECT_EQ(DefaultADBManagerSetup().server_port, 15123);
  }
  testing::ScopedEnv env(kServerPortVariable, std::nullopt);
  EXPECT_EQ(DefaultADBManagerSetup().server_port, kDefaultServerPort);
}

}  // namespace
}  // namespace platform::adb
