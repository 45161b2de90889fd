/*
 * Checks the description text, the JSON key order and that a list of monitors converts too.
 */
#include "pkg/types/monitor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace types {
namespace {

TEST(MonitorTest, DescriptionAndJsonKeysInOrder) {
  Monitor m = NewMonitor(1, 1920, 0, 1280, 1024);
  EXPECT_EQ(m.Desc, "Monitor 1 - 1280 x 1024");
  nlohmann::ordered_json j = m;
  EXPECT_EQ(j.dump(), R"({"Index":1,"X":1920,"Y":0,"Width":1280,"Height":1024,"Desc":"Monitor 1 - 1280 x 1024"})");
  // Negative coordinates must survive: a display can lie left of or above the virtual desktop's
  // origin.
  nlohmann::json list = std::vector<Monitor>{NewMonitor(0, -1920, -10, 1920, 1080)};
  EXPECT_EQ(list[0]["X"], -1920);
  EXPECT_EQ(list[0]["Desc"], "Monitor 0 - 1920 x 1080");
}

}  // namespace
}  // namespace types
