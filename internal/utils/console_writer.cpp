#include "internal/utils/console_writer.h"

#include <string_view>

#include "internal/utils/log_encode.h"
#include "internal/utils/log_time.h"

namespace internal::utils {
namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kGrey = "\x1b[90m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kBoldRed = "\x1b[1;31m";

std::string_view LevelColour(Level level) {
  switch (level) {
    case Level::kTrace:
      return "\x1b[35m";
    case Level::kDebug:
      return "\x1b[33m";
    case Level::kInfo:
      return "\x1b[32m";
    case Level::kWarn:
      return "\x1b[31m";
    case Level::kError:
    case Level::kFatal:
    case Level::kPanic:
      return kBoldRed;
  }
  return kReset;
}

class Line {
 public:
  explicit Line(bool colour) : colour_(colour) {}

  // Appends in `colour` (when colours are on) what `append` adds.
  template <typename F>
  void PaintedBy(std::string_view colour, F&& append) {
    if (colour_) out_ += colour;
    append(out_);
    if (colour_) out_ += kReset;
  }
  void Painted(std::string_view colour, std::string_view text) {
    PaintedBy(colour, [&](std::string& out) { out += text; });
  }
  std::string& Raw() { return out_; }

 private:
  bool colour_;
  std::string out_;
};

void AppendField(Line& line, const Field& field) {
  line.Raw() += ' ';
  line.PaintedBy(kCyan, [&](std::string& out) {
    out += field.key;
    out += '=';
  });
  if (std::holds_alternative<base::Error>(field.value.Get())) {
    line.PaintedBy(kBoldRed, [&](std::string& out) { AppendConsoleValue(out, field.value); });
    return;
  }
  AppendConsoleValue(line.Raw(), field.value);
}

}  // namespace

std::string ConsoleWriter::Format(const Record& record, bool colour) {
  Line line(colour);
  line.Painted(kGrey, FormatLocalRFC3339(record.time));
  line.Raw() += ' ';
  line.Painted(LevelColour(record.level), LevelAbbrev(record.level));
  if (!record.message.empty()) {
    line.Raw() += ' ';
    line.Raw() += record.message;
  }
  for (const Field& f : record.context) AppendField(line, f);
  for (const Field& f : record.fields) AppendField(line, f);
  line.Raw() += '\n';
  return std::move(line.Raw());
}

void ConsoleWriter::Write(const Record& record) { out_->Write(Format(record, colour_)); }

}  // namespace internal::utils
