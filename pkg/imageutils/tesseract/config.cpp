#include "pkg/imageutils/tesseract/config.h"

#include <fmt/format.h>

namespace imageutils::tesseract {
namespace {

// Tesseract's default engine choice.
constexpr int kDefaultEngine = 3;
constexpr int kFullPage = 3;
constexpr int kSingleLine = 7;

OCRConfig MakePreset(const char* name, int psm, std::string whitelist, const char* confidence) {
  OCRConfig c;
  c.OEM = kDefaultEngine;
  c.PSM = psm;
  c.Filter = name;
  c.WhiteList = whitelist;
  if (!whitelist.empty()) c.Variables["tessedit_char_whitelist"] = whitelist;
  c.Variables["tessedit_zero_rejection"] = "false";
  c.Variables["tessedit_minimal_confidence"] = confidence;
  c.Variables["tessedit_certainty_threshold"] = confidence;
  return c;
}

struct Presets {
  OCRConfig none = MakePreset(kFilterNone, kFullPage, "", "60");
  OCRConfig number = MakePreset(kFilterNumber, kSingleLine, "0123456789,.", "80");
  // The numeric filters applied to the recognised text look for digit
  // groups ("1,000") and skip what stands between numbers; without the comma
  // and the blank Tesseract glues "12 of 1,000" into "121000" and reads the
  // thousands comma of "1,234.56" as a point.
  OCRConfig integer_only = MakePreset(kFilterIntegerOnly, kSingleLine, "0123456789, -", "80");
  OCRConfig float_only = MakePreset(kFilterFloatOnly, kSingleLine, "0123456789., -", "80");
  OCRConfig pattern = MakePreset(kFilterPattern, kSingleLine, "", "60");
};

// Made once, never destroyed: run threads may outlive main's statics.
const Presets& GetPresets() {
  static const Presets* presets = new Presets();
  return *presets;
}

}  // namespace

const OCRConfig* FindPreset(std::string_view filter) {
  const Presets& p = GetPresets();
  if (filter == kFilterNone) return &p.none;
  if (filter == kFilterNumber) return &p.number;
  if (filter == kFilterIntegerOnly) return &p.integer_only;
  if (filter == kFilterFloatOnly) return &p.float_only;
  if (filter == kFilterPattern) return &p.pattern;
  return nullptr;
}

OCRConfig NewConfigWithFilter(std::string_view filter) {
  const OCRConfig* preset = FindPreset(filter);
  if (preset == nullptr) preset = FindPreset(kFilterNone);
  return *preset;
}

ConfigBuilder& ConfigBuilder::WithConfidence(int confidence) {
  std::string value = fmt::format("{}", confidence);
  config_->Variables["tessedit_minimal_confidence"] = value;
  config_->Variables["tessedit_certainty_threshold"] = value;
  return *this;
}

}  // namespace imageutils::tesseract
