/*
 * Fills in a monitor's description from its index and size, and writes monitors as JSON through
 * one template shared by both json types.
 */
#include "pkg/types/monitor.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace types {

Monitor NewMonitor(int index, int x, int y, int width, int height) {
  return Monitor{index, x, y, width, height, fmt::format("Monitor {} - {} x {}", index, width, height)};
}

namespace {

template <typename Json>
Json MonitorJson(const Monitor& m) {
  // Assignment order matters: the ordered type prints keys as they were first inserted.
  Json j = Json::object();
  j["Index"] = m.Index;
  j["X"] = m.X;
  j["Y"] = m.Y;
  j["Width"] = m.Width;
  j["Height"] = m.Height;
  j["Desc"] = m.Desc;
  return j;
}

}  // namespace

void to_json(nlohmann::json& j, const Monitor& m) { j = MonitorJson<nlohmann::json>(m); }
void to_json(nlohmann::ordered_json& j, const Monitor& m) { j = MonitorJson<nlohmann::ordered_json>(m); }

}  // namespace types
