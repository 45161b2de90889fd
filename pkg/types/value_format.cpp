#include "pkg/types/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/format.h"

namespace types {

namespace {

// The float32 counterpart of base::FormatFloat: a detected object's score is
// a 32-bit float, whose shortest digits differ from its widened double's.
std::string FormatFloat32(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string text(buf, sci.ptr);
  int exponent = std::atoi(text.c_str() + text.find('e') + 1);
  if (exponent < -4 || exponent >= 6) return text;
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendPoint(std::string& out, const Point& p) {
  out += '{';
  AppendInt(out, p.X);
  out += ' ';
  AppendInt(out, p.Y);
  out += '}';
}

void AppendDetectedObject(std::string& out, const DetectedObject& d) {
  out += "{{";
  AppendPoint(out, d.Rectangle.Min);
  out += ' ';
  AppendPoint(out, d.Rectangle.Max);
  out += "} ";
  AppendPoint(out, d.Center);
  out += ' ';
  out += FormatFloat32(d.Score);
  out += '}';
}

// "[a b c]" with each element written by `append`.
template <typename Range, typename Append>
void AppendBracketed(std::string& out, const Range& items, Append append) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ' ';
    first = false;
    append(item);
  }
  out += ']';
}

}  // namespace

void AppendValue(std::string& out, const Value& value) {
  switch (value.Kind()) {
    case ValueKind::kNull:
      out += "<nil>";
      return;
    case ValueKind::kBool:
      out += *value.AsBool() ? "true" : "false";
      return;
    case ValueKind::kInt:
      AppendInt(out, *value.AsInt());
      return;
    case ValueKind::kFloat:
      out += base::FormatFloat(*value.AsFloat());
      return;
    case ValueKind::kString:
      out += *value.AsString();
      return;
    case ValueKind::kBytes:
      AppendBracketed(out, *value.AsBytes(), [&out](char c) { AppendInt(out, static_cast<unsigned char>(c)); });
      return;
    case ValueKind::kList:
      AppendBracketed(out, *value.AsList(), [&out](const Value& v) { AppendValue(out, v); });
      return;
    case ValueKind::kMap:
      out += "map";
      AppendBracketed(out, *value.AsMap(), [&out](const auto& kv) {
        out += kv.first;
        out += ':';
        AppendValue(out, kv.second);
      });
      return;
    case ValueKind::kDetectedObjects:
      AppendBracketed(out, *value.AsDetectedObjects(),
                      [&out](const DetectedObject& d) { AppendDetectedObject(out, d); });
      return;
    case ValueKind::kIntMap:
      out += "map";
      AppendBracketed(out, *value.AsIntMap(), [&out](const auto& kv) {
        out += kv.first;
        out += ':';
        AppendInt(out, kv.second);
      });
      return;
  }
}

std::string FormatValue(const Value& value) {
  std::string out;
  AppendValue(out, value);
  return out;
}

}  // namespace types
