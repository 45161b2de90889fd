// One desktop display as the display listing reports it.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace types {

struct Monitor {
  int Index = 0;  // counted from 0 in enumeration order
  int X = 0;      // top-left corner on the virtual desktop, in pixels
  int Y = 0;
  int Width = 0;
  int Height = 0;
  std::string Desc;  // "Monitor %d - %d x %d": index, width, height

  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// A monitor with its description filled in.
Monitor NewMonitor(int index, int x, int y, int width, int height);

// Keys are the field names, in field order: "Index", "X", "Y", "Width",
// "Height", "Desc" (the ordered json type keeps that order).
void to_json(nlohmann::json& j, const Monitor& monitor);
void to_json(nlohmann::ordered_json& j, const Monitor& monitor);

}  // namespace types
