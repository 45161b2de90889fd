// Readers of what the OCR program writes: its version line, its language
// list, box files and TSV tables. Kept apart from the runs so that they can
// be tested on literal output.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace imageutils::tesseract {

// One character box of a box file.
struct Box {
  char32_t Char = 0;  // the character's code point
  int Left = 0;
  int Bottom = 0;
  int Right = 0;
  int Top = 0;
  int Page = 0;

  friend bool operator==(const Box&, const Box&) = default;
};

// A TSV table by column name; equal column names share one list.
using TSVTable = std::map<std::string, std::vector<std::string>>;

// Checks the first line of the program's "--version" output: the word
// tesseract, white space, an optional "v", then major.minor.patch (a fourth
// number allowed). Versions below 3.05 are refused.
base::Status parseVersionOutput(std::string_view output);

// The language names of "--list-langs" output: line ends normalised, the
// heading line and empty lines dropped, the rest in the program's order.
std::vector<std::string> parseLanguageList(std::string_view output);

// The boxes of a box file, and the error that stopped the reading (the
// boxes read until then are kept). Lines of other than six fields are
// skipped; a line longer than 65536 bytes is an error.
struct BoxFile {
  std::vector<Box> boxes;
  base::OptionalError error;
};
BoxFile parseBoxFile(const std::string& path);

// A table from TSV text; fewer than two lines give an empty table.
TSVTable parseTSV(std::string_view text);

}  // namespace imageutils::tesseract
