#include "internal/engine/resolver.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/storage/store.h"
#include "internal/utils/testing/recording_writer.h"
#include "pkg/types/value_format.h"

namespace engine {
namespace {

using internal::utils::Level;
using ::testing::ElementsAre;
using ::testing::Pair;
using types::Property;
using types::TypedValue;
using types::Value;
using types::ValueList;

using Seen = internal::utils::testing::WrittenRecord;
using CaptureWriter = internal::utils::testing::RecordingWriter;

Property Static(Value v) { return {"", "p", "number", {"static", std::move(v), "", ""}}; }
Property Source(std::string type, std::string command_id, std::string path) {
  return {"", "p", "number", {std::move(type), Value(), std::move(command_id), std::move(path)}};
}

class ResolverTest : public ::testing::Test {
 protected:
  ResolverTest()
      : store_(std::make_shared<storage::Store>()),
        writer_(std::make_shared<CaptureWriter>()),
        resolver_(NewProcessesPropertyResolver(
            store_, internal::utils::Logger({writer_}, Level::kTrace).With("module", "brackwell"))) {}

  std::shared_ptr<storage::Store> store_;
  std::shared_ptr<CaptureWriter> writer_;
  std::shared_ptr<ProcessesPropertyResolver> resolver_;
  base::Context ctx_;
};

// Equal values, NaN counting as equal to NaN.
bool Same(const Value& a, const Value& b) {
  if (a.IsFloat() && b.IsFloat() && std::isnan(*a.AsFloat()) && std::isnan(*b.AsFloat())) return true;
  return a == b;
}

template <typename T>
void ExpectOutcome(const base::Result<T>& got, const Value& want, const std::string& error, const std::string& label) {
  if (!error.empty()) {
    ASSERT_FALSE(got) << label;
    EXPECT_EQ(got.error().What(), error) << label;
    return;
  }
  ASSERT_TRUE(got) << label << ": " << got.error().What();
  EXPECT_TRUE(Same(Value(*got), want)) << label << ": got " << types::FormatValue(Value(*got));
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();

struct ConversionCase {
  Value in;
  Value want;         // when error is empty
  std::string error;  // the failure's text
};

TEST_F(ResolverTest, ResolveIntConversions) {
  const ConversionCase cases[] = {
      {7, 7, ""},
      {3.9, 3, ""},
      {-3.9, -3, ""},
      {-0x1p63, kMinInt, ""},
      {"42", 42, ""},
      {"+7", 7, ""},
      {"-9223372036854775808", kMinInt, ""},
      {" 7", {}, "parse int \" 7\": invalid syntax"},
      {"0x10", {}, "parse int \"0x10\": invalid syntax"},
      {"4.5", {}, "parse int \"4.5\": invalid syntax"},
      {"", {}, "parse int \"\": invalid syntax"},
      {"99999999999999999999", {}, "parse int \"99999999999999999999\": value out of range"},
      {"-9223372036854775809", {}, "parse int \"-9223372036854775809\": value out of range"},
      {kNaN, {}, "cannot convert NaN to int"},
      {kInf, {}, "cannot convert +Inf to int"},
      {-kInf, {}, "cannot convert -Inf to int"},
      {1e19, {}, "cannot convert 1e+19 to int"},
      {0x1p63, {}, "cannot convert 9.223372036854776e+18 to int"},
      {true, {}, "cannot convert true to int"},
      {Value(), {}, "cannot convert <nil> to int"},
      {Value(ValueList{1.0, "a"}), {}, "cannot convert [1 a] to int"},
  };
  for (const auto& c : cases) {
    ExpectOutcome(resolver_->ResolveInt(ctx_, Static(c.in)), c.want, c.error, types::FormatValue(c.in));
  }
}

TEST_F(ResolverTest, ResolveFloatConversions) {
  const ConversionCase cases[] = {
      {3, 3.0, ""},
      {2.5, 2.5, ""},
      {"4.5", 4.5, ""},
      {"+1e3", 1000.0, ""},
      {"-.5", -0.5, ""},
      {"inf", kInf, ""},
      {"-Infinity", -kInf, ""},
      {"+INF", kInf, ""},
      {"NaN", kNaN, ""},
      {"x", {}, "parse float \"x\": invalid syntax"},
      {" 1", {}, "parse float \" 1\": invalid syntax"},
      {"", {}, "parse float \"\": invalid syntax"},
      {"1e400", {}, "parse float \"1e400\": value out of range"},
      {true, {}, "cannot convert true to float64"},
      {Value(), {}, "cannot convert <nil> to float64"},
  };
  for (const auto& c : cases) {
    ExpectOutcome(resolver_->ResolveFloat(ctx_, Static(c.in)), c.want, c.error, types::FormatValue(c.in));
  }
}

TEST_F(ResolverTest, ResolveBoolConversions) {
  std::vector<ConversionCase> cases = {
      {0.0, false, ""},
      {0.5, true, ""},
      {kNaN, true, ""},  // NaN is not 0
      {2, true, ""},
      {0, false, ""},
      {true, true, ""},
      {false, false, ""},
      {"yes", {}, "parse bool \"yes\": invalid syntax"},
      {"tRUE", {}, "parse bool \"tRUE\": invalid syntax"},
      {"", {}, "parse bool \"\": invalid syntax"},
      {Value(), {}, "cannot convert <nil> to bool"},
      {Value(ValueList{}), {}, "cannot convert [] to bool"},
  };
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) cases.push_back({t, true, ""});
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) cases.push_back({f, false, ""});
  for (const auto& c : cases) {
    ExpectOutcome(resolver_->ResolveBool(ctx_, Static(c.in)), c.want, c.error, types::FormatValue(c.in));
  }
}

TEST_F(ResolverTest, ConversionFailuresWriteTheirErrorRecords) {
  struct Case {
    std::function<bool()> call;  // whether it failed
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;
  } cases[] = {
      {[&] { return !resolver_->ResolveInt(ctx_, Static("abc")); },
       "Failed to convert string to int",
       {{"stringValue", "abc"}}},
      {[&] { return !resolver_->ResolveFloat(ctx_, Static("abc")); },
       "Failed to convert string to float",
       {{"stringValue", "abc"}}},
      {[&] { return !resolver_->ResolveBool(ctx_, Static("abc")); },
       "Failed to convert string to bool",
       {{"stringValue", "abc"}}},
      {[&] { return !resolver_->ResolveInt(ctx_, Static(kNaN)); },
       "Cannot convert value to int",
       {{"valueType", "float64"}, {"value", "NaN"}}},
      {[&] { return !resolver_->ResolveFloat(ctx_, Static(Value())); },
       "Cannot convert value to float64",
       {{"valueType", "<nil>"}, {"value", "<nil>"}}},
      {[&] { return !resolver_->ResolveBool(ctx_, Static(Value(ValueList{1.5}))); },
       "Cannot convert value to bool",
       {{"valueType", "[]interface {}"}, {"value", "[1.5]"}}},
  };
  for (const auto& c : cases) {
    writer_->Reset();
    EXPECT_TRUE(c.call()) << c.message;
    auto records = writer_->Records();
    ASSERT_EQ(records.size(), 1u) << c.message;
    EXPECT_EQ(records[0].level, Level::kError);
    EXPECT_EQ(records[0].message, c.message);
    EXPECT_EQ(records[0].fields, c.fields);
  }
}

TEST(ResolverTextTest, TextForms) {
  struct Case {
    Value in;
    std::string out;
  } cases[] = {
      {1e6, "1000000"},
      {-1e6, "-1000000"},
      {0x1p53, "9007199254740992"},
      {-0x1p53, "-9007199254740992"},
      {0x1p54, "1.8014398509481984e+16"},
      {0x1p53 + 2, "9.007199254740994e+15"},
      {12.5, "12.5"},
      {-0.0, "0"},
      {1e-5, "1e-05"},
      {123456.0, "123456"},
      {1e21, "1e+21"},
      {kNaN, "NaN"},
      {kInf, "+Inf"},
      {12, "12"},
      {true, "true"},
      {"text", "text"},
      {Value(), ""},
      {Value(ValueList{1.0, "a"}), "[1 a]"},
      {Value(ValueList{Value(), 2e6, 0.25}), "[<nil> 2000000 0.25]"},
      {Value(types::ValueMap{{"k", 2.0}, {"a", Value(ValueList{1.5, 3.0})}}), "map[a:[1.5 3] k:2]"},
      {Value::FromBytes(types::Bytes("hi")), "[104 105]"},
      {Value(types::IntMap{{"x1", 1}, {"y1", 2}}), "map[x1:1 y1:2]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolverText(c.in), c.out) << types::FormatValue(c.in);
}

TEST_F(ResolverTest, ResolveStringUsesTheResolverTextForm) {
  for (const Value& v : {Value(1e6), Value(12.5), Value(ValueList{1.0, "a"}), Value(7), Value("x")}) {
    base::Result<std::string> s = resolver_->ResolveString(ctx_, Static(v));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, ResolverText(v));
    EXPECT_EQ(resolver_->ResolveStringWithNull(ctx_, Static(v)), *s);
  }
  // Messages keep the default form.
  base::Result<int64_t> n = resolver_->ResolveInt(ctx_, Static(Value(ValueList{1e6})));
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().What(), "cannot convert [1e+06] to int");
}

TEST_F(ResolverTest, AbsentTextIsEmptyEvenWithADefault) {
  EXPECT_EQ(resolver_->ResolveString(ctx_, Static(Value())), std::string());
  EXPECT_EQ(resolver_->ResolveStringWithNull(ctx_, Static(Value())), std::string());
  EXPECT_EQ(resolver_->ResolveStringOrDefault(ctx_, Static(Value()), "fallback"), std::string());
  EXPECT_THAT(writer_->Messages(Level::kDebug), ::testing::Contains("Resolved nil value to empty string"));
}

TEST_F(ResolverTest, VariableFallbackChain) {
  struct Case {
    std::string name;
    std::function<void(storage::Store&)> setup;
    std::string command_id;
    Value want;
    std::string error;
  } cases[] = {
      {"variable found", [](storage::Store& s) { (void)s.SetVariable("n", 5, types::kStorageInt); }, "c1", 5, ""},
      // An empty CommandID stops at the variable: no reference into block "".
      {"missing without fallback",
       [](storage::Store& s) { (void)s.Set("", "n", 1, types::kStorageInt); },
       "",
       {},
       "variable not found: n"},
      {"variable named by CommandID", [](storage::Store& s) { (void)s.SetVariable("c1", 9, types::kStorageInt); }, "c1",
       9, ""},
      {"output of CommandID", [](storage::Store& s) { (void)s.Set("c1", "n", 7.5, types::kStorageFloat); }, "c1", 7.5,
       ""},
      {"all missing", [](storage::Store&) {}, "c1", {}, "reference not found: c1.n"},
  };
  for (const auto& c : cases) {
    auto store = std::make_shared<storage::Store>();
    c.setup(*store);
    ProcessesPropertyResolver r(store, internal::utils::Logger());
    base::Result<TypedValue> got = r.Resolve(ctx_, Source("variable", c.command_id, "n"));
    if (!c.error.empty()) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().What(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().What();
    EXPECT_EQ(got->Value, c.want) << c.name;
  }
}

TEST_F(ResolverTest, FallbackChainRecords) {
  ASSERT_FALSE(resolver_->Resolve(ctx_, Source("variable", "c1", "n")));
  EXPECT_THAT(writer_->Messages(Level::kDebug),
              ElementsAre("Resolving variable", "Variable not found, trying fallback CommandID", "Resolving variable",
                          "Resolving reference"));
  EXPECT_THAT(writer_->Messages(Level::kError),
              ElementsAre("Variable not found", "Variable not found", "Reference not found"));
  auto records = writer_->Records();
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[2].message, "Variable not found, trying fallback CommandID");
  EXPECT_THAT(records[2].fields, ElementsAre(Pair("variablePath", "n"), Pair("fallbackCommandId", "c1")));
  EXPECT_THAT(records.back().fields, ElementsAre(Pair("commandID", "c1"), Pair("propertyPath", "n")));
  // The interpreter's fields come first, then the resolver's own.
  EXPECT_THAT(records[0].context, ElementsAre(Pair("module", "brackwell"), Pair("component", "resolver")));
}

TEST_F(ResolverTest, SuccessfulReadsWriteTraceRecords) {
  ASSERT_TRUE(store_->Set("c1", "count", 3, types::kStorageInt));
  ASSERT_TRUE(store_->SetVariable("v", "x", types::kStorageString));
  ASSERT_TRUE(resolver_->Resolve(ctx_, Source("reference", "c1", "count")));
  ASSERT_TRUE(resolver_->ResolveVariable(ctx_, "v"));
  auto records = writer_->Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].level, Level::kTrace);
  EXPECT_EQ(records[1].message, "Reference resolved successfully");
  EXPECT_THAT(records[1].fields,
              ElementsAre(Pair("commandID", "c1"), Pair("propertyPath", "count"), Pair("valueType", "int")));
  EXPECT_EQ(records[3].message, "Variable resolved successfully");
  EXPECT_THAT(records[3].fields, ElementsAre(Pair("variableName", "v"), Pair("valueType", "string")));
  EXPECT_TRUE(writer_->Messages(Level::kError).empty());
}

TEST_F(ResolverTest, ReferencesAndArguments) {
  ASSERT_TRUE(store_->SetVariable("n", 4, types::kStorageInt));
  ASSERT_TRUE(store_->Set("arg1", "count", "x", types::kStorageAny));
  for (const char* kind : {"reference", "argument"}) {
    EXPECT_EQ(resolver_->Resolve(ctx_, Source(kind, "variables_block", "n")), (TypedValue{types::kStorageInt, 4}));
    EXPECT_EQ(resolver_->Resolve(ctx_, Source(kind, "arg1", "count")), (TypedValue{types::kStorageAny, "x"}));
    base::Result<TypedValue> missing = resolver_->Resolve(ctx_, Source(kind, "arg1", "other"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().What(), "reference not found: arg1.other");
  }
  EXPECT_EQ(resolver_->ResolveInt(ctx_, Source("reference", "variables_block", "n")), 4);
}

TEST_F(ResolverTest, StaticAndUnknownSources) {
  EXPECT_EQ(resolver_->Resolve(ctx_, Static(2.5)), (TypedValue{types::kStorageAny, 2.5}));
  EXPECT_EQ(resolver_->Resolve(ctx_, Static(Value())), (TypedValue{types::kStorageAny, Value()}));
  for (const char* kind : {"dynamic", "Static", ""}) {
    base::Result<TypedValue> got = resolver_->Resolve(ctx_, Source(kind, "c1", "x"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().What(), std::string("unknown source type: ") + kind);
  }
  auto records = writer_->Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].level, Level::kError);
  EXPECT_EQ(records[0].message, "Unknown source type");
  EXPECT_THAT(records[0].fields, ElementsAre(Pair("sourceType", "dynamic")));
}

TEST_F(ResolverTest, DefaultVariants) {
  Property bad = Source("reference", "c9", "x");
  EXPECT_EQ(resolver_->ResolveIntOrDefault(ctx_, bad, 5), 5);
  EXPECT_EQ(resolver_->ResolveIntOrDefault(ctx_, Static("abc"), 5), 5);
  EXPECT_EQ(resolver_->ResolveIntOrDefault(ctx_, Static(8.0), 5), 8);
  EXPECT_EQ(resolver_->ResolveFloatOrDefault(ctx_, bad, 0.5), 0.5);
  EXPECT_EQ(resolver_->ResolveFloatOrDefault(ctx_, Static("2"), 0.5), 2.0);
  EXPECT_EQ(resolver_->ResolveStringOrDefault(ctx_, bad, "d"), std::string("d"));
  EXPECT_EQ(resolver_->ResolveStringOrDefault(ctx_, Static(3.0), "d"), std::string("3"));
  EXPECT_EQ(resolver_->ResolveBoolOrDefault(ctx_, Static("yes"), true), true);
  EXPECT_EQ(resolver_->ResolveBoolOrDefault(ctx_, Static(0), true), false);

  writer_->Reset();
  ASSERT_EQ(resolver_->ResolveIntOrDefault(ctx_, bad, 5), 5);
  auto records = writer_->Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().level, Level::kDebug);
  EXPECT_EQ(records.back().message, "Using default int value due to resolution error");
  EXPECT_THAT(records.back().fields,
              ElementsAre(Pair("error", "reference not found: c9.x"), Pair("defaultValue", "5")));

  const std::string expected[] = {"Using default float value due to resolution error",
                                  "Using default string value due to resolution error",
                                  "Using default bool value due to resolution error"};
  writer_->Reset();
  (void)resolver_->ResolveFloatOrDefault(ctx_, bad, 0.5);
  (void)resolver_->ResolveStringOrDefault(ctx_, bad, "d");
  (void)resolver_->ResolveBoolOrDefault(ctx_, bad, true);
  std::vector<std::string> debug = writer_->Messages(Level::kDebug);
  for (const auto& m : expected) EXPECT_THAT(debug, ::testing::Contains(m));
}

TEST_F(ResolverTest, ImagesNeverResolve) {
  const types::Bytes def(10, '\x7f');
  ASSERT_TRUE(store_->SetVariable("img", Value::FromBytes(types::Bytes("png")), types::kStorageImage));
  for (const Property& p : {Static(Value::FromBytes(types::Bytes("png"))), Source("variable", "", "img"),
                            Source("reference", "variables_block", "img"), Source("dynamic", "", "img")}) {
    EXPECT_EQ(resolver_->ResolveImageOrDefault(ctx_, p, def), def) << p.String();
  }
  base::Result<types::Bytes> stat = resolver_->ResolveImage(ctx_, Static(Value()));
  ASSERT_FALSE(stat);
  EXPECT_EQ(stat.error().What(), "image property must be dynamic");
  base::Result<types::Bytes> dyn = resolver_->ResolveImage(ctx_, Source("dynamic", "", "img"));
  ASSERT_FALSE(dyn);
  EXPECT_EQ(dyn.error().What(), "unknown source type: dynamic");

  writer_->Reset();
  (void)resolver_->ResolveImageOrDefault(ctx_, Static(Value()), def);
  auto records = writer_->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Level::kError);
  EXPECT_EQ(records[0].message, "Image property must be dynamic");
  EXPECT_THAT(records[0].fields, ElementsAre(Pair("sourceType", "static")));
  EXPECT_EQ(records[1].message, "Using default image due to resolution error");
  EXPECT_THAT(records[1].fields,
              ElementsAre(Pair("error", "image property must be dynamic"), Pair("defaultSize", "10")));
}

TEST_F(ResolverTest, ResolveVariableName) {
  struct Case {
    std::string name;
    std::vector<std::string> variables;
    Property property;
    std::string want;
    std::string error;
  } cases[] = {
      {"path, no fallback, missing", {}, Source("variable", "", "counter"), "counter", ""},
      {"path, no fallback, present", {"counter"}, Source("variable", "", "counter"), "counter", ""},
      {"path present", {"counter", "c1"}, Source("variable", "c1", "counter"), "counter", ""},
      {"fallback present", {"c1"}, Source("variable", "c1", "counter"), "c1", ""},
      {"both missing", {}, Source("variable", "c1", "counter"), "", "variable not found: c1"},
      {"not a variable", {"counter"}, Source("reference", "", "counter"), "", "variable property must be dynamic"},
      {"static", {}, Static("counter"), "", "variable property must be dynamic"},
  };
  for (const auto& c : cases) {
    auto store = std::make_shared<storage::Store>();
    for (const auto& v : c.variables) ASSERT_TRUE(store->SetVariable(v, 1, types::kStorageInt));
    ProcessesPropertyResolver r(store, internal::utils::Logger());
    base::Result<std::string> got = r.ResolveVariableName(ctx_, c.property);
    if (!c.error.empty()) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().What(), c.error) << c.name;
      continue;
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(ResolverTest, ResolveVariableNameRecords) {
  ASSERT_FALSE(resolver_->ResolveVariableName(ctx_, Source("variable", "c1", "counter")));
  EXPECT_THAT(writer_->Messages(Level::kDebug),
              ElementsAre("Primary variable path not found, trying command ID as fallback"));
  EXPECT_THAT(writer_->Messages(Level::kError), ElementsAre("Fallback variable resolution failed"));
  EXPECT_THAT(writer_->Records().back().fields, ElementsAre(Pair("commandID", "c1")));

  writer_->Reset();
  ASSERT_FALSE(resolver_->ResolveVariableName(ctx_, Static(1)));
  EXPECT_THAT(writer_->Messages(Level::kError), ElementsAre("Variable property must be dynamic"));
}

TEST_F(ResolverTest, ResolveProperties) {
  base::Result<types::TypedValueMap> empty = resolver_->ResolveProperties(ctx_, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  ASSERT_TRUE(store_->Set("c1", "count", 2, types::kStorageInt));
  types::PropertyMap good = {{"a", Static(1.5)}, {"b", Source("reference", "c1", "count")}};
  base::Result<types::TypedValueMap> all = resolver_->ResolveProperties(ctx_, good);
  ASSERT_TRUE(all);
  EXPECT_THAT(
      *all, ElementsAre(Pair("a", TypedValue{types::kStorageAny, 1.5}), Pair("b", TypedValue{types::kStorageInt, 2})));

  writer_->Reset();
  types::PropertyMap bad = {{"a", Static(1.5)}, {"x", Source("reference", "c9", "out")}};
  base::Result<types::TypedValueMap> failed = resolver_->ResolveProperties(ctx_, bad);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().What(), "failed to resolve property x: reference not found: c9.out");
  ASSERT_NE(failed.error().Cause(), nullptr);
  EXPECT_EQ(failed.error().Cause()->What(), "reference not found: c9.out");
  Seen last = writer_->Records().back();
  EXPECT_EQ(last.level, Level::kError);
  EXPECT_EQ(last.message, "Failed to resolve property");
  ASSERT_EQ(last.fields.size(), 4u);
  EXPECT_EQ(last.fields[0], (std::pair<std::string, std::string>("error", "reference not found: c9.out")));
  EXPECT_EQ(last.fields[1], (std::pair<std::string, std::string>("propertyName", "x")));
  EXPECT_EQ(last.fields[2], (std::pair<std::string, std::string>("sourceType", "reference")));
  EXPECT_EQ(last.fields[3].first, "time");
}

// At the engine logger's level, only the error records are written.
TEST(ResolverLevelTest, AtInfoOnlyErrorsAreWritten) {
  auto store = std::make_shared<storage::Store>();
  ASSERT_TRUE(store->SetVariable("n", 1, types::kStorageInt));
  auto writer = std::make_shared<CaptureWriter>();
  auto r = NewProcessesPropertyResolver(store, internal::utils::Logger({writer}, Level::kInfo));
  base::Context ctx;
  ASSERT_TRUE(r->ResolveInt(ctx, Source("variable", "", "n")));
  ASSERT_TRUE(r->ResolveString(ctx, Static(Value())));
  ASSERT_EQ(r->ResolveIntOrDefault(ctx, Static("x"), 3), 3);
  ASSERT_FALSE(r->ResolveVariableName(ctx, Source("variable", "c1", "m")));
  std::vector<Seen> records = writer->Records();
  std::vector<std::string> messages;
  for (const auto& rec : records) {
    EXPECT_EQ(rec.level, Level::kError) << rec.message;
    messages.push_back(rec.message);
  }
  EXPECT_THAT(messages, ElementsAre("Failed to convert string to int", "Fallback variable resolution failed"));
}

}  // namespace
}  // namespace engine
