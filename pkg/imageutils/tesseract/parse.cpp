/*
 * Turns the OCR program's text output into checked values, lists and tables. The version check and
 * the box reader report failures as errors, while the language and TSV readers have no error path
 * and give an empty result when there is too little text. The version numbers are compared as
 * digit strings, so their length cannot overflow an integer.
 */
#include "pkg/imageutils/tesseract/parse.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <re2/re2.h>

#include "base/format.h"
#include "pkg/imageutils/tesseract/text.h"

namespace imageutils::tesseract {
namespace {

// Whether decimal digits `a` are below `b`, compared as numbers of any size.
bool DigitsLess(std::string_view a, std::string_view b) {
  // Drops leading zeros but keeps the last digit, so "05" becomes "5" and "00" becomes "0".
  auto strip = [](std::string_view d) {
    while (d.size() > 1 && d.front() == '0') d.remove_prefix(1);
    return d;
  };
  a = strip(a);
  b = strip(b);
  // Without leading zeros the longer number is the larger, so "10" is above "3"; at equal length
  // the text order is the numeric order.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Text that is no integer, or one outside the range of int, gives 0, so a bad field does not cost
// the whole box.
int FieldInt(std::string_view field) {
  auto v = base::ParseInt(field);
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(*v);
}

// Box files may come from any tool; long lines are refused rather than
// read without bound.
constexpr size_t kMaxBoxLine = 65536;

}  // namespace

base::Status parseVersionOutput(std::string_view output) {
  std::string_view line = output.substr(0, output.find('\n'));
  // Matches anywhere in the line. The patch number must be present but is not read, so only two of
  // the three groups are captured.
  static const RE2* pattern = new RE2(R"(tesseract\s+v?(\d+)\.(\d+)\.(\d+)(?:\.\d+)?)");
  std::string major;
  std::string minor;
  if (!RE2::PartialMatch(line, *pattern, &major, &minor)) {
    return base::Fail(base::Errorf("unrecognized tesseract version format: {}", line));
  }
  // Minor numbers count only for major 3: "3.05" and "3.5" both compare as 5 and pass, "3.10"
  // passes as 10, "3.04" fails.
  bool supported = DigitsLess("3", major) || (!DigitsLess(major, "3") && !DigitsLess(minor, "5"));
  if (!supported) {
    return base::Fail(base::Errorf("tesseract version {}.{} is not supported (minimum 3.05 required)", major, minor));
  }
  return base::Ok();
}

std::vector<std::string> parseLanguageList(std::string_view output) {
  std::string text;
  text.reserve(output.size());
  for (size_t i = 0; i < output.size(); i++) {
    // Only a carriage return right before a line feed is dropped; a lone one stays in the name.
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
    text += output[i];
  }
  std::vector<std::string> languages;
  auto lines = Split(text, '\n');
  // Starts at 1 to pass over the heading.
  for (size_t i = 1; i < lines.size(); i++) {
    if (!lines[i].empty()) languages.emplace_back(lines[i]);
  }
  return languages;
}

BoxFile parseBoxFile(const std::string& path) {
  BoxFile result;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "re"), &std::fclose);
  if (!file) {
    result.error = base::Errorf("open {}: {}", path, std::strerror(errno));
    return result;
  }
  // getline allocates this buffer and grows it as needed; it is freed once, after the loop, on the
  // long-line exit too.
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = ::getline(&buffer, &capacity, file.get())) >= 0) {
    // The length includes the line feed, so 65535 characters and a line feed still pass.
    if (static_cast<size_t>(length) > kMaxBoxLine) {
      result.error = base::Errorf("read {}: line longer than {} bytes", path, kMaxBoxLine);
      break;
    }
    auto fields = SplitFields(std::string_view(buffer, static_cast<size_t>(length)));
    if (fields.size() != 6) continue;
    result.boxes.push_back(Box{FirstCodePoint(fields[0]), FieldInt(fields[1]), FieldInt(fields[2]), FieldInt(fields[3]),
                               FieldInt(fields[4]), FieldInt(fields[5])});
  }
  // getline returns -1 both at the end of the file and on failure; ferror tells them apart. A
  // long-line error already set is kept.
  if (!result.error && std::ferror(file.get())) result.error = base::Errorf("read {}: {}", path, std::strerror(errno));
  std::free(buffer);
  return result;
}

TSVTable parseTSV(std::string_view text) {
  TSVTable table;
  auto lines = Split(TrimSpace(text), '\n');
  if (lines.size() < 2) return table;
  auto header = Split(lines[0], '\t');
  // Creates each column up front, so one that no row fills is still there with an empty list.
  for (auto name : header) table[std::string(name)];
  for (size_t row = 1; row < lines.size(); row++) {
    auto fields = Split(lines[row], '\t');
    // Fields beyond the header are dropped, and a short row adds nothing to the columns it lacks.
    // Positions in two columns therefore need not belong to the same row.
    for (size_t i = 0; i < fields.size() && i < header.size(); i++) {
      table[std::string(header[i])].emplace_back(fields[i]);
    }
  }
  return table;
}

}  // namespace imageutils::tesseract
