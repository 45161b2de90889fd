/*
 * Checks the lenient JSON reader through its public functions, from raw text to filled records.
 * Most tests walk a table of inputs and compare the resulting tree, record or exact error text, so
 * the wording and byte numbers of errors are pinned here as well. Text goes through Parse into a
 * Node tree, and the record tests then read that tree with ReadCommand or ReadMacro into small
 * structs. Decode keeps tree and record together, because a Raw field is a pointer into the tree.
 */
#include "base/json.h"

#include <clocale>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace base::json {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// For inputs that have to parse. A failure is recorded but does not end the test: the caller gets
// a null Node and goes on, so callers check sizes or use at() before relying on children.
Node MustParse(std::string_view text) {
  auto node = Parse(text);
  // The streamed part is evaluated only when the check fails, so error() is not asked of a
  // successful result.
  EXPECT_TRUE(node) << Excerpt(text) << ": " << node.error().What();
  return node ? *std::move(node) : Node{};
}

TEST(JsonParseTest, AcceptsOneValueWithSurroundingBlanks) {
  const char* cases[] = {"{}", " {\"a\":1} \n\t\r", "null", "[]", "\"x\"", "-12", "true", "  1.5  "};
  for (const char* text : cases) EXPECT_TRUE(Parse(text)) << text;
}

// Expected texts are matched as a prefix, so a case may give only the part that matters. Positions
// count from 1, and the end of input counts as one more byte: the four bytes of an unclosed "abc
// fail at byte 5, and empty text fails at byte 1. An overflowing number is reported at its last
// byte, so 1e400 fails at byte 5.
TEST(JsonParseTest, RejectsWithPositionAndNoException) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "json: syntax error at byte 1: unexpected end of input; expected '[', '{', or a literal"},
      {"   ", "json: syntax error at byte 4: unexpected end of input"},
      {"{\"a\":1} x", "json: syntax error at byte 9: invalid literal; expected end of input"},
      {"{\"a\":1} {}", "json: syntax error at byte 9: unexpected '{'; expected end of input"},
      {"[1,]", "json: syntax error at byte 4: unexpected ']'"},
      {"{\"a\" 1}", "json: syntax error at byte 6: unexpected number literal; expected ':'"},
      {"\"abc", "json: syntax error at byte 5: invalid string: missing closing quote"},
      {"\"\xff\"", "json: syntax error at byte 2: invalid string: ill-formed UTF-8 byte"},
      {"\"\xc3\x28\"", "json: syntax error at byte 3: invalid string: ill-formed UTF-8 byte"},
      {"[01]", "json: syntax error at byte 3:"},
      {"1e400", "json: syntax error at byte 5: number overflow parsing '1e400'"},
      {"{'a':1}", "json: syntax error at byte 2: invalid literal"},
      {"[1] // c", "json: syntax error at byte 5:"},
      {"NaN", "json: syntax error at byte 1: invalid literal"},
  };
  for (const auto& c : cases) {
    auto node = Parse(c.text);
    // ASSERT rather than EXPECT, because the next line needs an error to look at. It ends the
    // whole test at the first text that parses.
    ASSERT_FALSE(node) << c.text;
    EXPECT_THAT(node.error().What(), StartsWith(c.error)) << c.text;
  }
}

// Compares the whole text, not a prefix, so a bad token appended after "invalid literal" would
// fail here.
TEST(JsonParseTest, ErrorTextNeverEchoesInvalidBytes) {
  auto node = Parse("[\xff\xfe]");
  ASSERT_FALSE(node);
  EXPECT_EQ(node.error().What(), "json: syntax error at byte 2: invalid literal");
}

// An error text is printable and short: it reaches log lines and the UI.
void ExpectPrintableAndShort(const std::string& text, const std::string& label) {
  // The longest mismatch text stays well below this. A number cut at 48 bytes and a path cut at
  // 160, each with three dots, make 214 bytes, and the fixed words add about 40.
  EXPECT_LE(text.size(), 320u) << label;
  // The limit is the text's own size, so nothing is cut for length unless something needed
  // escaping. Any difference therefore means the text held a character that Excerpt would not show
  // as it is.
  EXPECT_EQ(Excerpt(text, text.size()), text) << label << ": holds bytes that act rather than show: " << text;
}

// Joins two pieces around a raw NUL byte. Written as one C string literal, the text would end at
// the NUL when turned into a string, and the part behind it would never reach the parser.
std::string Nul(std::string_view before, std::string_view after) {
  std::string text(before);
  text += '\0';
  text += after;
  return text;
}

TEST(JsonParseTest, HostileInputIsRefusedWithAShortPrintableError) {
  // 1 << 20 is 1048576 bytes, from which the positions below follow. The unterminated string has
  // two bytes before the key, so the input ends after 1048578 bytes and the fault is at 1048579.
  // The key without a value has a closing quote at 1048579 and the brace at 1048580. The long
  // number starts at byte 2 and its e999 ends at 1048582.
  const std::string long_key(1 << 20, 'k');
  const std::string long_digits(1 << 20, '7');
  struct Case {
    std::string label;
    std::string text;
    std::string error;  // the whole text, or its start when it ends in "..."
  } cases[] = {
      {"NUL after a value", Nul("123", "456"), "json: syntax error at byte 4: raw NUL byte"},
      {"NUL alone", Nul("", ""), "json: syntax error at byte 1: raw NUL byte"},
      {"NUL after the whole document", Nul("{}", ""), "json: syntax error at byte 3: raw NUL byte"},
      {"NUL inside an array", Nul("[1,", "2]"), "json: syntax error at byte 4: raw NUL byte"},
      {"NUL between two objects", Nul(R"({"name":"a"})", R"({"name":"evil"})"),
       "json: syntax error at byte 13: raw NUL byte"},
      {"NUL inside a string", Nul("[\"a", "b\"]"), "json: syntax error at byte 4: raw NUL byte"},
      {"escaped NUL is no raw NUL, but ESC is raw", "[\"\\u0000\x1b\"]",
       "json: syntax error at byte 9: invalid string: control character U+001B (ESC) must be escaped"},
      {"unterminated 1 MB string", "[\"" + long_key,
       "json: syntax error at byte 1048579: invalid string: missing "
       "closing quote"},
      {"1 MB key without a value", "{\"" + long_key + "\"}",
       "json: syntax error at byte 1048580: unexpected '}'; expected ':'"},
      {"1 MB overflowing literal", "[1" + long_digits + "e999]",
       "json: syntax error at byte 1048582: number overflow parsing '1" + std::string(47, '7') + "...'"},
  };
  for (const auto& c : cases) {
    auto node = Parse(c.text);
    ASSERT_FALSE(node) << c.label;
    const std::string& got = node.error().What();
    ExpectPrintableAndShort(got, c.label);
    // Only the control character case is matched by its start, since the parser's message goes on
    // after these words. The other cases must match in full.
    if (c.error.ends_with("must be escaped")) {
      EXPECT_THAT(got, StartsWith(c.error)) << c.label;
    } else {
      EXPECT_EQ(got, c.error) << c.label;
    }
  }
}

TEST(JsonParseTest, MismatchErrorsShowKeysAndLiteralsEscapedAndCut) {
  const std::string long_key(1 << 20, 'k');
  const std::string long_number(1 << 20, '1');
  struct Case {
    std::string label;
    std::string text;
    std::string error;
  } cases[] = {
      {"control characters in a key", R"({"a\u001b[31mred\u0000":true})",
       R"(json: cannot read bool into M.subs[a\u001b[31mred\u0000] (array))"},
      {"a line separator and a direction override in a key", R"({"x\u2028y\u202e":1})",
       R"(json: cannot read number 1 into M.subs[x\u2028y\u202e] (array))"},
      {"1 MB key", "{\"" + long_key + "\":true}",
       "json: cannot read bool into M.subs[" + std::string(kMaxWhatBytes - 7, 'k') + "... (array)"},
      {"1 MB number literal", "{\"k\":0." + long_number + "}",
       "json: cannot read number 0." + std::string(kExcerptBytes - 2, '1') + "... into M.subs[k] (array)"},
      {"non-ASCII keys stay readable", R"({"caf\u00e9 \u6f22":null,"\u00e9":false})",
       "json: cannot read bool into M.subs[\xc3\xa9] (array)"},
  };
  for (const auto& c : cases) {
    Node doc = MustParse(c.text);
    // Builds the path from the document's own key, the way a caller with nested lists would. A
    // null value counts as an empty list and passes, so in the last case the error comes from the
    // second key.
    auto status = ReadMap(doc, "M.subs", [](const std::string& key, const Node& value) {
      return ReadList(value, fmt::format("M.subs[{}]", key), [](const Node&) { return Ok(); });
    });
    ASSERT_FALSE(status) << c.label;
    ExpectPrintableAndShort(status.error().What(), c.label);
    EXPECT_EQ(status.error().What(), c.error) << c.label;
  }
}

TEST(ExcerptTest, EscapesWhatActsAndCutsAtACharacter) {
  struct Case {
    std::string text;
    // Limits the escaped output, not the input, and the three dots come on top: "abcdefg" with
    // limit 6 gives nine bytes. The three input bytes of "ab\x01" would need eight once escaped,
    // so that text is cut before the escape.
    size_t max_bytes;
    std::string want;
  } cases[] = {
      {"plain", kExcerptBytes, "plain"},
      {"", kExcerptBytes, ""},
      {std::string("a\0b\x1b\x7f\n", 6), kExcerptBytes, R"(a\u0000b\u001b\u007f\u000a)"},
      {"\xc2\x85 \xe2\x80\xa9 \xe2\x81\xa6 \xef\xbb\xbf", kExcerptBytes, R"(\u0085 \u2029 \u2066 \ufeff)"},
      {"\xff\xc3(\xed\xa0\x80\xc0\xaf", kExcerptBytes, R"(\xff\xc3(\xed\xa0\x80\xc0\xaf)"},
      {"\xc3\xa9t\xc3\xa9", kExcerptBytes, "\xc3\xa9t\xc3\xa9"},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef..."},
      {"ab\xc3\xa9", 3, "ab..."},  // never half a character
      {"ab\x01", 6, "ab..."},       // never half an escape
  };
  // Bytes that are not UTF-8 are escaped one by one. The encoded surrogate ED A0 80 and the
  // overlong C0 AF count as such, while the "(" after a lone C3 stays readable.
  for (const auto& c : cases) EXPECT_EQ(Excerpt(c.text, c.max_bytes), c.want) << c.text;
}

TEST(JsonParseTest, LeadingByteOrderMarkIsSkipped) {
  // The mark is split from the value by nothing at all here, and by a blank in the second text
  // below. Both have to give the same tree as without a mark.
  Node n = MustParse("\xef\xbb\xbf{\"a\":1}");
  ASSERT_EQ(n.kind, Node::Kind::kObject);
  EXPECT_EQ(n.members.at(0).second.integer, 1);
  EXPECT_EQ(MustParse("\xef\xbb\xbf 7 ").integer, 7);

  // The three bytes of a skipped mark still count. A mark alone therefore ends at byte 4, and a
  // second mark fails at byte 4, its first byte.
  struct Case {
    const char* label;
    const char* text;
    const char* error;
  } cases[] = {
      {"mark alone", "\xef\xbb\xbf", "json: syntax error at byte 4: unexpected end of input"},
      {"mark after a blank", " \xef\xbb\xbf{}", "json: syntax error at byte 2: invalid literal"},
      {"two marks", "\xef\xbb\xbf\xef\xbb\xbf{}", "json: syntax error at byte 4: invalid literal"},
      {"incomplete mark", "\xef\xbb{}", "json: syntax error at byte 3: invalid BOM"},
      {"mark inside an array", "[\xef\xbb\xbf]", "json: syntax error at byte 2: invalid literal"},
  };
  for (const auto& c : cases) {
    auto node = Parse(c.text);
    ASSERT_FALSE(node) << c.label;
    EXPECT_THAT(node.error().What(), StartsWith(c.error)) << c.label;
    ExpectPrintableAndShort(node.error().What(), c.label);
  }
}

// `size` bytes: the value, then blanks.
std::string Padded(std::string_view value, size_t size) {
  // Blanks after a value are legal JSON, so the result still parses at any size. `size` must not
  // be smaller than the value, or resize would cut the value itself.
  std::string text(value);
  text.resize(size, ' ');
  return text;
}

TEST(JsonParseLimitedTest, RefusesOneByteOverTheLimitBeforeDecoding) {
  struct Case {
    const char* what;
    size_t limit;
  } cases[] = {
      {"test document", 16},
      {"bridge arguments", kMaxBridgeArgumentBytes},
  };
  for (const auto& c : cases) {
    // A text of exactly the limit is accepted; the limit is the largest allowed size, not the
    // first refused one.
    auto at = ParseLimited(Padded("[1]", c.limit), c.limit, c.what);
    ASSERT_TRUE(at) << c.what << ": " << at.error().What();
    EXPECT_EQ(at->items.at(0).integer, 1);

    // One more blank changes nothing in the JSON, so only the size can cause this refusal. With
    // limit 16 the text reads "json: test document of 17 bytes exceeds the limit of 16 bytes".
    auto over = ParseLimited(Padded("[1]", c.limit + 1), c.limit, c.what);
    ASSERT_FALSE(over) << c.what;
    EXPECT_EQ(over.error().What(),
              fmt::format("json: {} of {} bytes exceeds the limit of {} bytes", c.what, c.limit + 1, c.limit));
  }
  // Under the limit, the reader's own checks still apply.
  EXPECT_EQ(ParseLimited(Nul("[1]", ""), 16, "x").error().What(), "json: syntax error at byte 4: raw NUL byte");
  // Five bytes are well within the limit of 16, so this shows that the last argument reaches the
  // parser as its depth limit.
  EXPECT_EQ(ParseLimited("[[1]]", 16, "x", 1).error().What(), "json: nesting depth exceeds 1");
  EXPECT_EQ(kMaxMacroDocumentBytes, size_t{64} * 1024 * 1024);
  // Keeps the order of the limits: a settings map is smaller than a bridge call's arguments, and
  // those are smaller than a macro document.
  EXPECT_LT(kMaxSettingsMapBytes, kMaxBridgeArgumentBytes);
  EXPECT_LT(kMaxBridgeArgumentBytes, kMaxMacroDocumentBytes);
}

// Depth counts the arrays and objects open at once, and the limit itself is still allowed: 128
// brackets pass and 129 fail.
TEST(JsonParseTest, DepthLimit) {
  EXPECT_TRUE(Parse(std::string(128, '[') + std::string(128, ']')));
  auto deep = Parse(std::string(129, '[') + std::string(129, ']'));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().What(), "json: nesting depth exceeds 128");

  // Array, object, array make three levels. The next line puts an object inside the inner array, a
  // fourth level, and is refused.
  EXPECT_TRUE(Parse("[{\"a\":[1]}]", 3));
  EXPECT_FALSE(Parse("[{\"a\":[{}]}]", 3));

  // Far past any stack: refused at the limit, not by overflowing.
  auto hostile = Parse(std::string(100000, '['));
  ASSERT_FALSE(hostile);
  EXPECT_EQ(hostile.error().What(), "json: nesting depth exceeds 128");
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  // None of these objects is closed. Getting the depth error instead of "unexpected end of input"
  // shows that parsing stops at the limit and does not read on to the end.
  EXPECT_EQ(Parse(objects).error().What(), "json: nesting depth exceeds 128");
}

// Doubles are compared exactly. 9223372036854775807 and 9223372036854775808 round to the same
// double, so only is_integer and integer tell them apart: the first fits int64, the second does
// not and leaves integer at 0. The spelling matters too, as 1.0 and 1e3 are whole in value but not
// integers here.
TEST(JsonParseTest, Numbers) {
  struct Case {
    const char* text;
    const char* literal;
    double number;
    bool is_integer;
    int64_t integer;
  } cases[] = {
      {"1.50", "1.50", 1.5, false, 0},
      {"100", "100", 100, true, 100},
      {"-42", "-42", -42, true, -42},
      {"1e3", "1e3", 1000, false, 0},
      {"1E+3", "1E+3", 1000, false, 0},
      {"1.0", "1.0", 1, false, 0},
      {"9223372036854775807", "9223372036854775807", 9223372036854775807.0, true, INT64_MAX},
      {"-9223372036854775808", "-9223372036854775808", -9223372036854775808.0, true, INT64_MIN},
      {"9223372036854775808", "9223372036854775808", 9223372036854775808.0, false, 0},
      {"18446744073709551615", "18446744073709551615", 18446744073709551615.0, false, 0},
      {"18446744073709551616", "18446744073709551616", 18446744073709551616.0, false, 0},
      {"-9223372036854775809", "-9223372036854775809", -9223372036854775809.0, false, 0},
      {"0.1", "0.1", 0.1, false, 0},
      {"5e-324", "5e-324", 5e-324, false, 0},
  };
  for (const auto& c : cases) {
    Node n = MustParse(c.text);
    EXPECT_EQ(n.kind, Node::Kind::kNumber) << c.text;
    EXPECT_EQ(n.text, c.literal) << c.text;
    EXPECT_EQ(n.number, c.number) << c.text;
    EXPECT_EQ(n.is_integer, c.is_integer) << c.text;
    EXPECT_EQ(n.integer, c.integer) << c.text;
  }
}

// German uses a comma as decimal point, so a conversion that follows the C locale would stop at
// the point and read 2.25 as 2.
TEST(JsonParseTest, NumbersIgnoreCommaLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // A copy is needed, because a later setlocale call may overwrite the string that the pointer
  // refers to.
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not generated";
  Node n = MustParse("[2.25, 1e-2]");
  // Restored before the checks: a failing ASSERT returns from the test at once and would leave the
  // German locale set for the tests after it.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(n.items.size(), 2u);
  EXPECT_EQ(n.items[0].number, 2.25);
  EXPECT_EQ(n.items[1].number, 0.01);
}

TEST(JsonParseTest, TreeKeepsOrderAndDuplicates) {
  Node n = MustParse(R"({"b":1,"a":[true,false,null,"s\u00e9"],"b":{"x":"y"}})");
  ASSERT_EQ(n.kind, Node::Kind::kObject);
  ASSERT_EQ(n.members.size(), 3u);
  EXPECT_EQ(n.members[0].first, "b");
  EXPECT_EQ(n.members[0].second.integer, 1);
  EXPECT_EQ(n.members[1].first, "a");
  EXPECT_EQ(n.members[2].first, "b");
  EXPECT_EQ(n.members[2].second.members.at(0).second.text, "y");

  const Node& a = n.members[1].second;
  ASSERT_EQ(a.items.size(), 4u);
  EXPECT_EQ(a.items[0].kind, Node::Kind::kBool);
  EXPECT_TRUE(a.items[0].boolean);
  EXPECT_FALSE(a.items[1].boolean);
  EXPECT_TRUE(a.items[2].IsNull());
  EXPECT_EQ(a.items[3].text, "s\xc3\xa9");
}

TEST(JsonParseTest, ManySiblingsKeepTheirPlace) {
  // Containers grow while their children are built; nothing may dangle.
  std::string text = "[";
  // Doubled braces are literal ones in fmt. For i = 1 this adds ,[1,{"k1":[1]}] so each element
  // carries its own index in three places, and a mixed-up or lost child shows.
  for (int i = 0; i < 500; ++i) text += fmt::format("{}[{},{{\"k{}\":[{}]}}]", i ? "," : "", i, i, i);
  text += "]";
  Node n = MustParse(text);
  ASSERT_EQ(n.items.size(), 500u);
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(n.items[i].items[0].integer, i);
    EXPECT_EQ(n.items[i].items[1].members[0].first, fmt::format("k{}", i));
    EXPECT_EQ(n.items[i].items[1].members[0].second.items[0].integer, i);
  }
}

TEST(JsonParseTest, KindNames) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {{"null", "null"},   {"true", "bool"}, {"1", "number"},
               {"\"\"", "string"}, {"[]", "array"},  {"{}", "object"}};
  for (const auto& c : cases) EXPECT_EQ(MustParse(c.text).KindName(), c.name);
}

// A record shaped like the ones read from peers.
struct Command {
  std::string id;
  std::string name;
  // -1 is a value the inputs do not contain, so a field that was left alone can be told from one
  // that was read.
  int64_t max_retries = -1;
  double delay = -1;
  bool enabled = false;
  // Stays nullptr when the key is absent. A key given as null yields a pointer to a null Node
  // instead.
  const Node* value = nullptr;
};

// The signature, node first and then the output pointer, is the one ReadList expects for its item
// reader, so ReadMacro can pass this function directly.
Status ReadCommand(const Node& node, Command* out) {
  return RecordReader("CommandDTO")
      .Text("id", &out->id)
      .Text("name", &out->name)
      .Int("max_retries", &out->max_retries)
      .Float("delay", &out->delay)
      .Bool("enabled", &out->enabled)
      .Raw("value", &out->value)
      .Read(node);
}

// The document stays alive beside the record: a Raw field points into it.
struct Decoded {
  Node doc;
  Command command;
};

// Parse errors and record errors come back through the same Result, so a test can compare either
// without knowing which step failed. The heap object keeps the tree and the record at one address
// however the result is moved.
Result<std::unique_ptr<Decoded>> Decode(std::string_view text) {
  auto node = Parse(text);
  if (!node) return Fail(node.error());
  auto d = std::make_unique<Decoded>();
  // The tree has to be in its final place before it is read, because ReadCommand stores the
  // address of a node in command.value.
  d->doc = *std::move(node);
  auto status = ReadCommand(d->doc, &d->command);
  if (!status) return Fail(status.error());
  return d;
}

// An expected -1 or empty string means the field was not written. Keys such as "idx" and "i d"
// check that only a whole name matches, not a prefix or one with a blank in it.
TEST(RecordReaderTest, ReadsFields) {
  struct Case {
    const char* text;
    const char* id;
    const char* name;
    int64_t max_retries;
    double delay;
    bool enabled;
  } cases[] = {
      {R"({"id":"a","name":"n","max_retries":3,"delay":1.5,"enabled":true})", "a", "n", 3, 1.5, true},
      // Later member wins, exact or case-folded.
      {R"({"Name":"x","name":"y","Name":"z"})", "", "z", -1, -1, false},
      {R"({"NAME":"x","nAmE":"y"})", "", "y", -1, -1, false},
      // Null leaves a field as it was.
      {R"({"name":null,"max_retries":null,"delay":null,"enabled":null})", "", "", -1, -1, false},
      {R"({"name":"x","name":null})", "", "x", -1, -1, false},
      // Unknown keys are ignored, whatever their value.
      {R"({"extra":[1,{"a":2}],"id":"q","idx":"no","i d":"no"})", "q", "", -1, -1, false},
      // Integers read into floats; an integer above int64 too.
      {R"({"delay":7})", "", "", -1, 7, false},
      {R"({"delay":18446744073709551616})", "", "", -1, 18446744073709551616.0, false},
      {R"({"max_retries":-9223372036854775808})", "", "", INT64_MIN, -1, false},
      // Non-ASCII keys do not fold.
      {R"({"n\u00c4me":"x"})", "", "", -1, -1, false},
      {"null", "", "", -1, -1, false},
      {"{}", "", "", -1, -1, false},
  };
  for (const auto& c : cases) {
    auto decoded = Decode(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().What();
    const Command* got = &(*decoded)->command;
    EXPECT_EQ(got->id, c.id) << c.text;
    EXPECT_EQ(got->name, c.name) << c.text;
    EXPECT_EQ(got->max_retries, c.max_retries) << c.text;
    EXPECT_EQ(got->delay, c.delay) << c.text;
    EXPECT_EQ(got->enabled, c.enabled) << c.text;
  }
}

// Errors show the field's declared name, not the key as written: MAX_RETRIES is reported as
// max_retries. The number appears with its original spelling, and no kind is converted to another,
// so "3" is not an integer and 1 is not a bool.
TEST(RecordReaderTest, RejectsMismatches) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"max_retries":1.5})", "json: cannot read number 1.5 into CommandDTO.max_retries (integer)"},
      {R"({"max_retries":1.0})", "json: cannot read number 1.0 into CommandDTO.max_retries (integer)"},
      {R"({"max_retries":1e2})", "json: cannot read number 1e2 into CommandDTO.max_retries (integer)"},
      {R"({"MAX_RETRIES":9223372036854775808})",
       "json: cannot read number 9223372036854775808 into CommandDTO.max_retries (integer)"},
      {R"({"max_retries":"3"})", "json: cannot read string into CommandDTO.max_retries (integer)"},
      {R"({"name":5})", "json: cannot read number 5 into CommandDTO.name (string)"},
      {R"({"name":["x"]})", "json: cannot read array into CommandDTO.name (string)"},
      {R"({"delay":"1"})", "json: cannot read string into CommandDTO.delay (number)"},
      {R"({"enabled":1})", "json: cannot read number 1 into CommandDTO.enabled (bool)"},
      {R"({"enabled":"true"})", "json: cannot read string into CommandDTO.enabled (bool)"},
      {R"([{"id":"a"}])", "json: cannot read array into CommandDTO (object)"},
      {R"("x")", "json: cannot read string into CommandDTO (object)"},
      {"7", "json: cannot read number 7 into CommandDTO (object)"},
      // The first mismatch fails the whole record, even if a later member would fit.
      {R"({"name":1,"name":"ok"})", "json: cannot read number 1 into CommandDTO.name (string)"},
  };
  for (const auto& c : cases) {
    auto got = Decode(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().What(), c.error) << c.text;
  }
}

TEST(RecordReaderTest, ExactMatchBeatsCaseFolding) {
  struct Case {
    const char* text;
    const char* id;
    const char* ID;
  } cases[] = {
      {R"({"id":"lower","ID":"upper"})", "lower", "upper"},
      {R"({"ID":"upper","id":"lower"})", "lower", "upper"},
      // No exact field: the first declared one that folds equal.
      {R"({"Id":"mixed"})", "mixed", ""},
  };
  for (const auto& c : cases) {
    std::string id, ID;
    // The tree is a temporary that is gone after this statement. That is enough here, since Text
    // fields fill strings that belong to the test. "Id" has no exact field and folds to both
    // names, so it goes to the one declared first, "id".
    auto status = RecordReader("R").Text("id", &id).Text("ID", &ID).Read(MustParse(c.text));
    ASSERT_TRUE(status) << status.error().What();
    EXPECT_EQ(id, c.id) << c.text;
    EXPECT_EQ(ID, c.ID) << c.text;
  }
}

TEST(RecordReaderTest, RawKeepsAnyValueAndLaterNullWins) {
  auto got = Decode(R"({"value":{"Key":1,"key":2}})");
  ASSERT_TRUE(got);
  const Node* value = (*got)->command.value;
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(value->members.size(), 2u);
  EXPECT_EQ(value->members[0].first, "Key");  // free-form keys stay as written
  EXPECT_EQ(value->members[1].first, "key");

  // Assigning to got destroys the earlier tree, so the old value pointer must not be used until it
  // is fetched again below.
  got = Decode(R"({"value":1,"VALUE":null})");
  ASSERT_TRUE(got);
  value = (*got)->command.value;
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->IsNull());

  got = Decode(R"({"id":"x"})");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)->command.value, nullptr);
}

struct Macro {
  std::string name;
  std::vector<Command> commands;
  std::map<std::string, std::vector<Command>> subroutines;
  bool has_config = false;
  int64_t retries = 0;
};

// The lambdas refer to the local `out`, which works because Read runs them before this full
// expression ends. A reader kept for longer would hold dangling references.
Status ReadMacro(const Node& node, Macro* out) {
  return RecordReader("MacroDTO")
      .Text("name", &out->name)
      .Custom("commands", [&](const Node& n) { return ReadList(n, "MacroDTO.commands", &out->commands, ReadCommand); })
      .Custom("subroutines",
              [&](const Node& n) {
                // ReadMap only calls back and empties nothing itself. Without this line a second
                // "subroutines" member would add to the first one's entries, and a null would
                // leave them in place.
                out->subroutines.clear();
                return ReadMap(n, "MacroDTO.subroutines", [&](const std::string& key, const Node& list) {
                  // Indexing creates the entry before the list is read, so an empty or null list
                  // still leaves its key in the map, as "Ten" does in the test below.
                  return ReadList(list, "MacroDTO.subroutines", &out->subroutines[key], ReadCommand);
                });
              })
      .Custom("config",
              [&](const Node& n) -> Status {
                // Custom fields are called for null too, so a later "config":null sets this back
                // to false.
                out->has_config = !n.IsNull();
                // Reset by hand, because Read writes nothing for null or for an object without
                // "retries"; the number of an earlier duplicate would otherwise remain.
                out->retries = 0;
                return RecordReader("ConfigDTO").Int("retries", &out->retries).Read(n);
              })
      .Read(node);
}

TEST(RecordReaderTest, NestedListsAndMaps) {
  Macro m;
  // The parsed tree lives only until this statement ends. The commands here have no "value"
  // member; with one, its pointer would dangle in the checks that follow.
  auto status = ReadMacro(MustParse(R"({
      "Name": "m",
      "commands": [{"id":"1"}, {"ID":"2","name":"two"}],
      "subroutines": {"10": [{"id":"a"}], "Ten": [], "10": [{"id":"b"},{"id":"c"}]},
      "config": {"retries": 4}
  })"),
                          &m);
  ASSERT_TRUE(status) << status.error().What();
  EXPECT_EQ(m.name, "m");
  ASSERT_EQ(m.commands.size(), 2u);
  EXPECT_EQ(m.commands[0].id, "1");
  EXPECT_EQ(m.commands[1].id, "2");
  EXPECT_EQ(m.commands[1].name, "two");
  ASSERT_EQ(m.subroutines.size(), 2u);
  ASSERT_EQ(m.subroutines["10"].size(), 2u);  // the later duplicate key wins
  EXPECT_EQ(m.subroutines["10"][0].id, "b");
  EXPECT_TRUE(m.subroutines["Ten"].empty());
  EXPECT_TRUE(m.has_config);
  EXPECT_EQ(m.retries, 4);
}

TEST(RecordReaderTest, NestedNullAndDuplicatesReplace) {
  Macro m;
  auto status =
      ReadMacro(MustParse(R"({"commands":[{"id":"1"}],"commands":[{"id":"2"}],"subroutines":null,"config":{"retries":1},
                   "config":null})"),
                &m);
  ASSERT_TRUE(status) << status.error().What();
  // One command, not two: ReadList empties the vector first, so the second "commands" list
  // replaces the first instead of extending it.
  ASSERT_EQ(m.commands.size(), 1u);
  EXPECT_EQ(m.commands[0].id, "2");
  EXPECT_TRUE(m.subroutines.empty());
  EXPECT_FALSE(m.has_config);

  Macro empty;
  ASSERT_TRUE(ReadMacro(MustParse(R"({"commands":null})"), &empty));
  EXPECT_TRUE(empty.commands.empty());
}

// The error names the innermost reader that failed, without the way to it. A bad max_retries
// inside "commands" reads CommandDTO.max_retries, and an element that is no object reads just
// CommandDTO.
TEST(RecordReaderTest, NestedMismatches) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"commands":"x"})", "json: cannot read string into MacroDTO.commands (array)"},
      {R"({"commands":{}})", "json: cannot read object into MacroDTO.commands (array)"},
      {R"({"commands":[1]})", "json: cannot read number 1 into CommandDTO (object)"},
      {R"({"commands":[{"max_retries":2.5}]})", "json: cannot read number 2.5 into CommandDTO.max_retries (integer)"},
      {R"({"subroutines":[]})", "json: cannot read array into MacroDTO.subroutines (object)"},
      {R"({"subroutines":{"1":true}})", "json: cannot read bool into MacroDTO.subroutines (array)"},
      {R"({"config":[]})", "json: cannot read array into ConfigDTO (object)"},
  };
  for (const auto& c : cases) {
    Macro m;
    auto status = ReadMacro(MustParse(c.text), &m);
    ASSERT_FALSE(status) << c.text;
    EXPECT_EQ(status.error().What(), c.error) << c.text;
  }
}

TEST(ReadMapTest, EachKeyOnceAtFirstPlaceWithLastValue) {
  std::vector<std::pair<std::string, int64_t>> seen;
  auto status = ReadMap(MustParse(R"({"b":1,"a":2,"B":3,"b":4,"a":5})"), "M", [&](const std::string& k, const Node& v) {
    seen.emplace_back(k, v.integer);
    return Ok();
  });
  ASSERT_TRUE(status);
  // "b" keeps its first place but has its last value, 4, and "a" likewise has 5. "B" is a key of
  // its own, since maps do not fold letter case as record fields do.
  std::vector<std::pair<std::string, int64_t>> want = {{"b", 4}, {"a", 5}, {"B", 3}};
  EXPECT_EQ(seen, want);
}

TEST(ReadMapTest, CallbackErrorStops) {
  int calls = 0;
  // The callback's error comes back unchanged and the second entry is not visited.
  auto status = ReadMap(MustParse(R"({"a":1,"b":2})"), "M", [&](const std::string&, const Node&) -> Status {
    ++calls;
    return Fail("stop");
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().What(), "stop");
  EXPECT_EQ(calls, 1);
}

TEST(MismatchErrorTest, NamesFoundAndWanted) {
  EXPECT_EQ(MismatchError(MustParse("1e3"), "X.y", "integer").What(),
            "json: cannot read number 1e3 into X.y (integer)");
  // Only numbers show their literal; null, like the other kinds, is named by its kind alone.
  EXPECT_EQ(MismatchError(MustParse("null"), "X", "object").What(), "json: cannot read null into X (object)");
}

}  // namespace
}  // namespace base::json
