/*
 * Builds the text of a device command and keeps it within the server's limit. BuildCommandLine
 * joins the command word with arguments passed through QuoteArg, and ExecService adds the prefix
 * and checks the total length. SplitText cuts long text beforehand, charging each character what
 * QuoteArg would spend on it, so the two must change together.
 */
#include "internal/platform/adb/command_line.h"

#include <fmt/format.h>

namespace platform::adb {

namespace {

bool IsBare(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The bytes of the character that starts at `pos`: its lead byte and the
// continuation bytes after it (at most three).
size_t CharLength(std::string_view text, size_t pos) {
  // The first byte counts whatever its value, so malformed text still moves forward by at least
  // one byte.
  size_t end = pos + 1;
  while (end < text.size() && end - pos < 4 && IsContinuation(text[end])) ++end;
  return end - pos;
}

}  // namespace

std::string QuoteArg(std::string_view arg) {
  bool bare = !arg.empty();
  for (char c : arg) bare = bare && IsBare(c);
  if (bare) return std::string(arg);
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') {
      // Single quotes in a shell have no escape inside them, so the quoting closes, adds an
      // escaped quote and opens again. These four bytes are the 4 that SplitText charges.
      out += "'\\''";
      continue;
    }
    out += c;
  }
  out += '\'';
  return out;
}

base::Result<std::string> BuildCommandLine(std::string_view command, const std::vector<std::string>& args) {
  bool blank = true;
  for (char c : command) blank = blank && IsBlank(c);
  if (blank) return base::Fail("command cannot be empty");
  std::string line(command);
  for (const auto& arg : args) {
    line += ' ';
    line += QuoteArg(arg);
  }
  return line;
}

base::Result<std::string> ExecService(std::string_view line) {
  std::string service = fmt::format("{}{}", kExecService, line);
  // The prefix counts too: its 5 bytes leave 4090 for the line.
  if (service.size() > kMaxServiceLength) {
    return base::Fail(base::Errorf("command too long for the ADB server: {} bytes, at most {} allowed", service.size(),
                                   kMaxServiceLength));
  }
  return service;
}

std::vector<std::string> SplitText(std::string_view text, size_t max_quoted) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    size_t cost = 2;  // the enclosing quotes, whether or not they are needed
    while (end < text.size()) {
      size_t length = CharLength(text, end);
      size_t char_cost = text[end] == '\'' ? 4 : length;
      if (cost + char_cost > max_quoted) break;
      cost += char_cost;
      end += length;
    }
    // With "aaa%sb" and a budget of 6, "aaa%" costs 2 + 4 and the cut lands before the "s";
    // stepping back gives "aaa", then "%sb". Requiring more than one byte keeps the piece from
    // becoming empty.
    if (end < text.size() && end > pos + 1 && text[end - 1] == '%' && text[end] == 's') --end;
    // Without this the position would stay put and the loop would never end.
    if (end == pos) end = pos + CharLength(text, pos);  // a budget below one character
    pieces.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}

}  // namespace platform::adb
