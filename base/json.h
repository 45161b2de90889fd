// The lenient JSON reader: peers (the maker's server, the UI) write keys in
// whatever letter case they like and add keys we do not know. Records match
// a key exactly, else regardless of letter case; unknown keys are ignored;
// a later duplicate wins; null leaves a field as it is. The document keeps
// its members in order with duplicates, which a map-based tree would lose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace base::json {

struct Node {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  // Defined where Node is complete: `members` holds pairs of Node, which
  // clang will not instantiate inside Node's own definition.
  Node();
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  ~Node();

  Kind kind = Kind::kNull;
  bool boolean = false;
  // kString: the decoded text. kNumber: the literal as written ("1.50", "1e3").
  // (The one literal not kept byte for byte is "-0", which reads as "0".)
  std::string text;
  // kNumber: the value as a float (every JSON number has one).
  double number = 0;
  // kNumber: the literal is a whole number without point or exponent that
  // fits int64; `integer` then holds it exactly.
  bool is_integer = false;
  int64_t integer = 0;
  std::vector<Node> items;                             // kArray
  std::vector<std::pair<std::string, Node>> members;   // kObject, in document order

  bool IsNull() const { return kind == Kind::kNull; }
  // "null", "bool", "number", "string", "array", "object": for messages.
  std::string_view KindName() const;
};

inline constexpr int kDefaultMaxDepth = 128;

// Parses one JSON text (surrounding white space allowed, nothing else).
// Nesting deeper than `max_depth` arrays/objects fails cleanly. Strings must
// be valid UTF-8. Errors read "json: syntax error at byte N: ..." (N counts
// the bytes read up to the fault) or "json: nesting depth exceeds N".
// Keep `max_depth` modest: copying and destroying a Node recurse.
//
// A raw NUL byte anywhere is refused ("json: syntax error at byte N: raw NUL
// byte"), never taken as the end of the text: JSON has no raw NUL, and
// reading up to one would silently drop whatever follows it.
//
// One leading UTF-8 byte-order mark (EF BB BF) is skipped: files saved by
// Windows editors begin with one. A mark anywhere else, a second one, or an
// incomplete one is a syntax error; byte offsets in errors count the mark.
Result<Node> Parse(std::string_view text, int max_depth = kDefaultMaxDepth);

// Size limits, checked before anything is decoded: a document is held at
// about twenty times its size while it is decoded.
//   macro documents: as large as a user's biggest macro may grow;
//   block settings maps: one block's form, a few kilobytes in practice;
//   bridge arguments: one call from the UI, at most a full screenshot as
//   base64 text or a template image as a list of byte values.
inline constexpr size_t kMaxMacroDocumentBytes = size_t{64} << 20;   // 64 MiB
inline constexpr size_t kMaxSettingsMapBytes = size_t{1} << 20;      // 1 MiB
inline constexpr size_t kMaxBridgeArgumentBytes = size_t{16} << 20;  // 16 MiB

// Parse, after refusing a text longer than `max_bytes` with "json: <what>
// of N bytes exceeds the limit of M bytes" (`what` names the document:
// "macro document", "settings map", "bridge arguments", "bridge call").
Result<Node> ParseLimited(std::string_view text, size_t max_bytes, std::string_view what,
                          int max_depth = kDefaultMaxDepth);

// ParseLimited's refusal, for a reader that stopped keeping a text of `size`
// bytes once it was over the limit (a request body read from a socket).
Error SizeLimitError(size_t size, size_t max_bytes, std::string_view what);

// What an error shows of a document (a literal, a key, a path built from
// keys): printable and short, since error texts reach log files and the UI.
// Control characters (C0, DEL, C1), line and paragraph separators and bidi
// controls are written as \u00XX / \uXXXX, bytes that are not UTF-8 as
// \xNN; a text longer than `max_bytes` is cut at a character boundary and
// ends in "...". The result is valid UTF-8.
inline constexpr size_t kExcerptBytes = 48;
std::string Excerpt(std::string_view text, size_t max_bytes = kExcerptBytes);

// "json: cannot read <found> into <what> (<wanted>)", where <found> is the
// node's kind, with the literal for a number ("number 1.5"). The literal
// and `what` (which may hold a document's keys) are shown as Excerpt does,
// `what` cut at kMaxWhatBytes.
inline constexpr size_t kMaxWhatBytes = 160;
Error MismatchError(const Node& found, std::string_view what, std::string_view wanted);

// Binds an object's members to fields the way Go's decoder does. Declare the
// fields, then Read() walks the members in document order; for each member
// the field named exactly like the key is taken, else the first declared one
// whose name matches it regardless of ASCII letter case; other keys are
// ignored. A later member for the same field overwrites what an earlier one
// wrote. Mismatched kinds fail with MismatchError naming "<record>.<field>".
//
// Null: Text/Int/Float/Bool fields skip it (the field stays as it was). Raw
// and Custom fields receive every value, null included, so that a later null
// still overwrites; the helpers below (Read, ReadList, ReadMap) take null as
// "empty", so a Custom field built on them leaves its record, list or map
// empty for null.
//
// The reader keeps the output pointers it is given; declare it next to the
// record it fills and call Read while those are alive.
class RecordReader {
 public:
  explicit RecordReader(std::string record_name);

  RecordReader& Text(std::string name, std::string* out);
  // Whole-number literals within int64 only: fractions ("1.0"), exponents
  // ("1e3") and out-of-range values fail.
  RecordReader& Int(std::string name, int64_t* out);
  RecordReader& Float(std::string name, double* out);
  RecordReader& Bool(std::string name, bool* out);
  // Any JSON value, kept by address for the caller (free-form values and
  // maps, whose keys stay exactly as written). Points into the document.
  RecordReader& Raw(std::string name, const Node** out);
  // Nested records, lists, maps: `read` gets the member's value.
  RecordReader& Custom(std::string name, std::function<Status(const Node&)> read);

  // Fails when `object` is neither an object nor null; null reads nothing
  // (a record given as null stays empty).
  Status Read(const Node& object) const;

  const std::string& RecordName() const { return record_name_; }

 private:
  enum class FieldKind { kText, kInt, kFloat, kBool, kRaw, kCustom };
  struct Field {
    std::string name;
    FieldKind kind;
    void* out;
    std::function<Status(const Node&)> read;
  };

  RecordReader& Add(std::string name, FieldKind kind, void* out, std::function<Status(const Node&)> read = {});
  const Field* Find(std::string_view key) const;
  Status Assign(const Field& field, const Node& value) const;

  std::string record_name_;
  std::vector<Field> fields_;
};

// Calls `item` for each element of an array, in order. Null has no elements;
// any other kind fails with MismatchError(node, what, "array").
Status ReadList(const Node& node, std::string_view what, const std::function<Status(const Node& item)>& item);

// Replaces `*out` with the array's elements, each read by
// `read_item(const Node&, T*)` into a default-made T. Null leaves it empty.
template <typename T, typename ReadItem>
Status ReadList(const Node& node, std::string_view what, std::vector<T>* out, ReadItem&& read_item) {
  out->clear();
  return ReadList(node, what, [&](const Node& item) -> Status {
    T value{};
    auto status = read_item(item, &value);
    if (!status) return status;
    out->push_back(std::move(value));
    return Ok();
  });
}

// Calls `entry` once for each distinct key of an object, keys exactly as
// written. A key that occurs more than once is passed once, at the place of
// its first occurrence, with the value of its last. Null has no entries; any
// other kind fails with MismatchError(node, what, "object").
Status ReadMap(const Node& node, std::string_view what,
               const std::function<Status(const std::string& key, const Node& value)>& entry);

}  // namespace base::json
