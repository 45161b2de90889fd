#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace base::json {

Node::Node() = default;
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

std::string_view Node::KindName() const {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "unknown";
}

namespace {

// What a parser message may hold at most: its own words and a short excerpt.
constexpr size_t kMaxDetailBytes = 200;

// The code point of the UTF-8 sequence at text[at] and its length, or a
// length of 0 when the bytes there are not well-formed UTF-8 (overlong
// forms, surrogates and values above U+10FFFF included).
size_t Utf8Sequence(std::string_view text, size_t at, char32_t* code_point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t min = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, value = lead & 0x1f, min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, value = lead & 0x0f, min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xc0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3f);
  }
  if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  *code_point = value;
  return length;
}

// Characters that would act on a terminal, a log viewer or the UI rather
// than show: control characters, line and paragraph separators, direction
// overrides and isolates, and the zero-width no-break space.
bool ActsRatherThanShows(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

// nlohmann's message, shortened: without its "[json.exception.parse_error.101]
// parse error at line 1, column 5: syntax error while parsing value - "
// preamble, which repeats what we say ourselves, and without the "; last
// read: '...'" echo, which may hold the invalid bytes that caused the error
// (a message must stay valid UTF-8 to be logged as JSON).
std::string Detail(const nlohmann::json::exception& ex, const std::string& last_token) {
  std::string_view what = ex.what();
  if (auto close = what.find("] "); what.starts_with("[json.exception.") && close != what.npos) {
    what.remove_prefix(close + 2);
  }
  if (what.starts_with("parse error")) {
    if (auto colon = what.find(": "); colon != what.npos) what.remove_prefix(colon + 2);
  }
  if (what.starts_with("syntax error while parsing ")) {
    if (auto dash = what.find(" - "); dash != what.npos) what.remove_prefix(dash + 3);
  }
  std::string detail(what);
  std::string echo = "; last read: '" + last_token + "'";
  if (auto at = detail.find(echo); at != std::string::npos) detail.erase(at, echo.size());
  // "number overflow parsing '<literal>'" quotes the document: a literal may
  // be a megabyte long.
  constexpr std::string_view kQuoted = "parsing '";
  if (auto open = detail.find(kQuoted); open != std::string::npos && detail.ends_with('\'')) {
    const size_t start = open + kQuoted.size();
    if (start < detail.size()) {
      const std::string inner = Excerpt(std::string_view(detail).substr(start, detail.size() - 1 - start));
      detail = detail.substr(0, start) + inner + "'";
    }
  }
  return Excerpt(detail, kMaxDetailBytes);
}

// Builds the tree iteratively: nlohmann's SAX parser keeps no recursion of
// its own, and neither does this, so hostile nesting is refused at the depth
// limit rather than overflowing the stack.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TreeBuilder(int max_depth) : max_depth_(max_depth) {}

  bool null() override { return Leaf(Node{}); }
  bool boolean(bool value) override {
    Node n;
    n.kind = Node::Kind::kBool;
    n.boolean = value;
    return Leaf(std::move(n));
  }
  bool number_integer(number_integer_t value) override {
    Node n = Number(fmt::format("{}", value), static_cast<double>(value));
    n.is_integer = true;
    n.integer = value;
    return Leaf(std::move(n));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Node n = Number(fmt::format("{}", value), static_cast<double>(value));
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      n.is_integer = true;
      n.integer = static_cast<int64_t>(value);
    }
    return Leaf(std::move(n));
  }
  bool number_float(number_float_t value, const string_t& literal) override {
    // nlohmann converts with strtod after swapping in the locale's decimal
    // point; from_chars is exact and locale-free, so prefer it.
    double parsed = value;
    auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), parsed);
    if (ec != std::errc() || end != literal.data() + literal.size()) parsed = value;
    return Leaf(Number(literal, parsed));
  }
  bool string(string_t& value) override {
    Node n;
    n.kind = Node::Kind::kString;
    n.text = std::move(value);
    return Leaf(std::move(n));
  }
  bool binary(binary_t&) override { return false; }  // not produced by JSON text

  bool start_object(std::size_t) override { return Open(Node::Kind::kObject); }
  bool key(string_t& value) override {
    stack_.back()->members.emplace_back(std::move(value), Node{});
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Node::Kind::kArray); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::json::exception& ex) override {
    error_ = Errorf("json: syntax error at byte {}: {}", position, Detail(ex, last_token));
    return false;
  }

  Result<Node> Take(bool ok) {
    if (error_) return Fail(std::move(*error_));
    if (!ok || !root_set_ || !stack_.empty()) return Fail("json: unexpected end of input");
    return std::move(root_);
  }

 private:
  static Node Number(std::string literal, double value) {
    Node n;
    n.kind = Node::Kind::kNumber;
    n.text = std::move(literal);
    n.number = value;
    return n;
  }

  // Where the next value goes: the root, the open array's next element, or
  // the member whose key was just read.
  Node* Slot() {
    if (stack_.empty()) {
      root_set_ = true;
      return &root_;
    }
    Node* top = stack_.back();
    if (top->kind == Node::Kind::kArray) return &top->items.emplace_back();
    return &top->members.back().second;
  }

  bool Leaf(Node value) {
    *Slot() = std::move(value);
    return true;
  }

  bool Open(Node::Kind kind) {
    if (static_cast<int64_t>(stack_.size()) >= max_depth_) {
      error_ = Errorf("json: nesting depth exceeds {}", max_depth_);
      return false;
    }
    // The open containers on the stack are never reallocated while open:
    // only the innermost one grows, and its own elements are closed.
    Node* slot = Slot();
    slot->kind = kind;
    stack_.push_back(slot);
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  int max_depth_;
  Node root_;
  bool root_set_ = false;
  std::vector<Node*> stack_;
  std::optional<Error> error_;
};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string Excerpt(std::string_view text, size_t max_bytes) {
  std::string out;
  out.reserve(std::min(text.size(), max_bytes) + 3);
  for (size_t at = 0; at < text.size();) {
    char32_t c = 0;
    size_t length = Utf8Sequence(text, at, &c);
    std::string escaped;
    if (length == 0) {
      escaped = fmt::format("\\x{:02x}", static_cast<unsigned char>(text[at]));
      length = 1;
    } else if (ActsRatherThanShows(c)) {
      escaped = fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
    }
    const size_t piece = escaped.empty() ? length : escaped.size();
    if (out.size() + piece > max_bytes) {
      out += "...";
      return out;
    }
    if (escaped.empty()) {
      out.append(text.substr(at, length));
    } else {
      out += escaped;
    }
    at += length;
  }
  return out;
}

Result<Node> Parse(std::string_view text, int max_depth) {
  // nlohmann's lexer ends the input at a NUL byte (it also reads C strings).
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    return Fail(Errorf("json: syntax error at byte {}: raw NUL byte", nul + 1));
  }
  try {
    TreeBuilder builder(max_depth);
    bool ok = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                        nlohmann::json::input_format_t::json, /*strict=*/true);
    return builder.Take(ok);
  } catch (const std::bad_alloc&) {
    return Fail("json: out of memory");
  } catch (const std::exception& ex) {
    return Fail(Errorf("json: {}", ex.what()));
  }
}

Error SizeLimitError(size_t size, size_t max_bytes, std::string_view what) {
  return Errorf("json: {} of {} bytes exceeds the limit of {} bytes", what, size, max_bytes);
}

Result<Node> ParseLimited(std::string_view text, size_t max_bytes, std::string_view what, int max_depth) {
  if (text.size() > max_bytes) return Fail(SizeLimitError(text.size(), max_bytes, what));
  return Parse(text, max_depth);
}

Error MismatchError(const Node& found, std::string_view what, std::string_view wanted) {
  const std::string shown_what = Excerpt(what, kMaxWhatBytes);
  if (found.kind == Node::Kind::kNumber) {
    return Errorf("json: cannot read number {} into {} ({})", Excerpt(found.text), shown_what, wanted);
  }
  return Errorf("json: cannot read {} into {} ({})", found.KindName(), shown_what, wanted);
}

RecordReader::RecordReader(std::string record_name) : record_name_(std::move(record_name)) {}

RecordReader& RecordReader::Add(std::string name, FieldKind kind, void* out, std::function<Status(const Node&)> read) {
  fields_.push_back(Field{std::move(name), kind, out, std::move(read)});
  return *this;
}

RecordReader& RecordReader::Text(std::string name, std::string* out) {
  return Add(std::move(name), FieldKind::kText, out);
}
RecordReader& RecordReader::Int(std::string name, int64_t* out) { return Add(std::move(name), FieldKind::kInt, out); }
RecordReader& RecordReader::Float(std::string name, double* out) {
  return Add(std::move(name), FieldKind::kFloat, out);
}
RecordReader& RecordReader::Bool(std::string name, bool* out) { return Add(std::move(name), FieldKind::kBool, out); }
RecordReader& RecordReader::Raw(std::string name, const Node** out) {
  return Add(std::move(name), FieldKind::kRaw, static_cast<void*>(out));
}
RecordReader& RecordReader::Custom(std::string name, std::function<Status(const Node&)> read) {
  return Add(std::move(name), FieldKind::kCustom, nullptr, std::move(read));
}

const RecordReader::Field* RecordReader::Find(std::string_view key) const {
  for (const Field& f : fields_) {
    if (f.name == key) return &f;
  }
  for (const Field& f : fields_) {
    if (EqualsIgnoringAsciiCase(f.name, key)) return &f;
  }
  return nullptr;
}

Status RecordReader::Assign(const Field& field, const Node& value) const {
  if (field.kind == FieldKind::kRaw) {
    *static_cast<const Node**>(field.out) = &value;
    return Ok();
  }
  if (field.kind == FieldKind::kCustom) return field.read(value);
  if (value.IsNull()) return Ok();

  auto mismatch = [&](std::string_view wanted) {
    return Fail(MismatchError(value, fmt::format("{}.{}", record_name_, field.name), wanted));
  };
  switch (field.kind) {
    case FieldKind::kText:
      if (value.kind != Node::Kind::kString) return mismatch("string");
      *static_cast<std::string*>(field.out) = value.text;
      return Ok();
    case FieldKind::kInt:
      if (value.kind != Node::Kind::kNumber || !value.is_integer) return mismatch("integer");
      *static_cast<int64_t*>(field.out) = value.integer;
      return Ok();
    case FieldKind::kFloat:
      if (value.kind != Node::Kind::kNumber) return mismatch("number");
      *static_cast<double*>(field.out) = value.number;
      return Ok();
    case FieldKind::kBool:
      if (value.kind != Node::Kind::kBool) return mismatch("bool");
      *static_cast<bool*>(field.out) = value.boolean;
      return Ok();
    case FieldKind::kRaw:
    case FieldKind::kCustom:
      break;
  }
  return Ok();
}

Status RecordReader::Read(const Node& object) const {
  if (object.IsNull()) return Ok();
  if (object.kind != Node::Kind::kObject) return Fail(MismatchError(object, record_name_, "object"));
  for (const auto& [key, value] : object.members) {
    const Field* field = Find(key);
    if (field == nullptr) continue;
    auto status = Assign(*field, value);
    if (!status) return status;
  }
  return Ok();
}

Status ReadList(const Node& node, std::string_view what, const std::function<Status(const Node& item)>& item) {
  if (node.IsNull()) return Ok();
  if (node.kind != Node::Kind::kArray) return Fail(MismatchError(node, what, "array"));
  for (const Node& element : node.items) {
    auto status = item(element);
    if (!status) return status;
  }
  return Ok();
}

Status ReadMap(const Node& node, std::string_view what,
               const std::function<Status(const std::string& key, const Node& value)>& entry) {
  if (node.IsNull()) return Ok();
  if (node.kind != Node::Kind::kObject) return Fail(MismatchError(node, what, "object"));
  // Each key's last occurrence, so that a later duplicate wins.
  std::unordered_map<std::string_view, const Node*> last;
  last.reserve(node.members.size());
  for (const auto& [key, value] : node.members) last[key] = &value;
  for (const auto& [key, value] : node.members) {
    auto it = last.find(key);
    if (it == last.end()) continue;  // passed already
    const Node* chosen = it->second;
    last.erase(it);
    auto status = entry(key, *chosen);
    if (!status) return status;
  }
  return Ok();
}

}  // namespace base::json
