// Recognition options of one OCR run and the five presets for the kinds of
// text the engine reads (free text, numbers, integers, decimals, patterns).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace imageutils::tesseract {

// The name of a preset.
using OCRFilter = std::string;

inline constexpr char kFilterNone[] = "NONE";
inline constexpr char kFilterNumber[] = "NUMBER";
inline constexpr char kFilterIntegerOnly[] = "INTEGER_ONLY";
inline constexpr char kFilterFloatOnly[] = "FLOAT_ONLY";
inline constexpr char kFilterPattern[] = "PATTERN";

struct OCRConfig {
  int OEM = -1;  // engine mode, passed as "--oem" when 0 or more
  int PSM = -1;  // page segmentation mode, passed as "--psm" when 0 or more
  std::vector<std::string> Configs;              // configuration names, after the options
  std::map<std::string, std::string> Variables;  // written into the generated configuration file
  std::string WhiteList;                         // written there as "tessedit_char_whitelist"
  OCRFilter Filter;                              // the preset's name

  friend bool operator==(const OCRConfig&, const OCRConfig&) = default;
};

// The preset record named `filter` itself (shared by the whole process and
// never changed), or null for a name that is not one of the five.
const OCRConfig* FindPreset(std::string_view filter);

// A copy of the preset named `filter`; any other name, the empty one
// included, gives a copy of "NONE".
OCRConfig NewConfigWithFilter(std::string_view filter);

// Changes the options it was made on, in place.
class ConfigBuilder {
 public:
  explicit ConfigBuilder(OCRConfig& config) : config_(&config) {}

  // Sets both confidence variables to `confidence`, replacing the preset's.
  ConfigBuilder& WithConfidence(int confidence);

  OCRConfig& Config() const { return *config_; }

 private:
  OCRConfig* config_;
};

}  // namespace imageutils::tesseract
