// Arbitrary bytes as what the OCR program writes: a TSV table, a box file,
// its version line and its language list. Nothing may crash, leak or hang;
// a table has only its header's columns with one value per field that a
// row holds under a named column, and no reader lets a separator through.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pkg/imageutils/tesseract/parse.h"

namespace {

namespace tess = imageutils::tesseract;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

size_t Count(std::string_view text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

// One file for the whole run, rewritten for each input.
const std::string& BoxPath() {
  static const std::string* path = [] {
    std::string pattern = "/tmp/parse_fuzz_XXXXXX";
    int fd = ::mkstemp(pattern.data());
    Check(fd >= 0);
    ::close(fd);
    std::atexit([] { ::unlink(BoxPath().c_str()); });
    return new std::string(pattern);
  }();
  return *path;
}

void CheckTable(std::string_view text) {
  tess::TSVTable table = tess::parseTSV(text);
  size_t values = 0;
  for (const auto& [name, column] : table) {
    Check(name.find('\t') == std::string::npos && name.find('\n') == std::string::npos);
    for (const auto& value : column)
      Check(value.find('\t') == std::string::npos && value.find('\n') == std::string::npos);
    values += column.size();
  }
  // Never more values than fields in the rows below the header.
  Check(values <= Count(text, '\t') + Count(text, '\n') + 1);
}

void CheckBoxes(std::string_view text) {
  std::FILE* file = std::fopen(BoxPath().c_str(), "we");
  Check(file != nullptr);
  Check(std::fwrite(text.data(), 1, text.size(), file) == text.size());
  Check(std::fclose(file) == 0);
  tess::BoxFile boxes = tess::parseBoxFile(BoxPath());
  // At most one box per line.
  Check(boxes.boxes.size() <= Count(text, '\n') + 1);
  for (const tess::Box& box : boxes.boxes) Check(box.Char <= 0x10FFFF && !(box.Char >= 0xD800 && box.Char <= 0xDFFF));
  if (boxes.error) Check(boxes.error->What().find(BoxPath()) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckTable(text);
  CheckBoxes(text);
  (void)tess::parseVersionOutput(text);
  for (const auto& language : tess::parseLanguageList(text)) {
    Check(!language.empty() && language.find('\n') == std::string::npos);
  }
  return 0;
}
