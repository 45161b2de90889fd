#include "internal/engine/resolver.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/format.h"
#include "pkg/types/kinds.h"
#include "pkg/types/value_format.h"

namespace engine {

namespace {

using internal::utils::Err;
using types::TypedValue;
using types::Value;

// Integral floats up to this size are exact integers; beyond it a float is
// only one of many integers and keeps its default form.
constexpr double kMaxExactInteger = 0x1p53;

void AppendResolverText(std::string& out, const Value& value);

void AppendFloat(std::string& out, double d) {
  if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kMaxExactInteger) {
    // The cast turns -0.0 into 0.
    out += fmt::format("{}", static_cast<int64_t>(d));
    return;
  }
  out += base::FormatFloat(d);
}

void AppendResolverText(std::string& out, const Value& value) {
  if (std::optional<double> d = value.AsFloat()) {
    AppendFloat(out, *d);
    return;
  }
  if (const types::ValueList* list = value.AsList()) {
    out += '[';
    for (size_t i = 0; i < list->size(); i++) {
      if (i > 0) out += ' ';
      AppendResolverText(out, (*list)[i]);
    }
    out += ']';
    return;
  }
  if (const types::ValueMap* map = value.AsMap()) {
    out += "map[";
    bool first = true;
    for (const auto& [k, v] : *map) {
      if (!first) out += ' ';
      first = false;
      out += k;
      out += ':';
      AppendResolverText(out, v);
    }
    out += ']';
    return;
  }
  types::AppendValue(out, value);
}

// The readers' own errors name the reader and quote the text.
base::Error SyntaxError(std::string_view reader, std::string_view text) {
  return base::Errorf("parse {} {:?}: invalid syntax", reader, text);
}

base::Error RangeError(std::string_view reader, std::string_view text) {
  return base::Errorf("parse {} {:?}: value out of range", reader, text);
}

std::string_view WithoutSign(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return text;
}

// An optional sign and decimal digits.
base::Result<int64_t> ReadInt(std::string_view text) {
  if (std::optional<int64_t> v = base::ParseInt(text)) return *v;
  std::string_view digits = WithoutSign(text);
  bool well_formed =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (well_formed) return base::Fail(RangeError("int", text));
  return base::Fail(SyntaxError("int", text));
}

// Sign, digits, fraction, exponent, and the words for infinity and NaN.
base::Result<double> ReadFloat(std::string_view text) {
  if (std::optional<double> v = base::ParseFloat(text)) return *v;
  std::string_view number = WithoutSign(text);
  if (!number.empty() && (std::isdigit(static_cast<unsigned char>(number.front())) || number.front() == '.')) {
    double ignored = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), ignored, std::chars_format::general);
    if (end == number.data() + number.size() && ec == std::errc::result_out_of_range) {
      return base::Fail(RangeError("float", text));
    }
  }
  return base::Fail(SyntaxError("float", text));
}

base::Result<bool> ReadBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True") return true;
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" || text == "False") return false;
  return base::Fail(SyntaxError("bool", text));
}

}  // namespace

std::string ResolverText(const Value& value) {
  if (value.IsNull()) return "";
  std::string out;
  AppendResolverText(out, value);
  return out;
}

ProcessesPropertyResolver::ProcessesPropertyResolver(std::shared_ptr<types::Storage> storage,
                                                     internal::utils::Logger log)
    : storage_(std::move(storage)), log_(log.With("component", "resolver")) {}

std::shared_ptr<ProcessesPropertyResolver> NewProcessesPropertyResolver(std::shared_ptr<types::Storage> storage,
                                                                        internal::utils::Logger log) {
  return std::make_shared<ProcessesPropertyResolver>(std::move(storage), std::move(log));
}

base::Result<TypedValue> ProcessesPropertyResolver::Resolve(const base::Context& ctx, const types::Property& property) {
  const types::PropertySource& source = property.Source;
  if (source.Type == types::kSourceStatic) return TypedValue{types::kStorageAny, source.Value};
  if (source.Type == types::kSourceReference || source.Type == types::kSourceArgument) {
    return ResolveReference(ctx, source.CommandID, source.PropertyPath);
  }
  if (source.Type == types::kSourceVariable) return ResolveVariableSource(ctx, source);
  log_.Error("Unknown source type", {{"sourceType", source.Type}});
  return base::Fail(base::Errorf("unknown source type: {}", source.Type));
}

// The variable named by PropertyPath, else the variable named by CommandID,
// else the output PropertyPath of the command CommandID.
base::Result<TypedValue> ProcessesPropertyResolver::ResolveVariableSource(const base::Context& ctx,
                                                                          const types::PropertySource& source) {
  base::Result<TypedValue> primary = ResolveVariable(ctx, source.PropertyPath);
  if (primary || source.CommandID.empty()) return primary;
  log_.Debug("Variable not found, trying fallback CommandID",
             {{"variablePath", source.PropertyPath}, {"fallbackCommandId", source.CommandID}});
  base::Result<TypedValue> fallback = ResolveVariable(ctx, source.CommandID);
  if (fallback) return fallback;
  return ResolveReference(ctx, source.CommandID, source.PropertyPath);
}

base::Result<TypedValue> ProcessesPropertyResolver::ResolveReference(const base::Context&, const std::string& block,
                                                                     const std::string& key) {
  log_.Debug("Resolving reference", {{"commandID", block}, {"propertyPath", key}});
  std::optional<TypedValue> found = storage_->Get(block, key);
  if (!found) {
    log_.Error("Reference not found", {{"commandID", block}, {"propertyPath", key}});
    return base::Fail(base::Errorf("reference not found: {}.{}", block, key));
  }
  log_.Trace("Reference resolved successfully",
             {{"commandID", block}, {"propertyPath", key}, {"valueType", found->Value.TypeName()}});
  return *found;
}

base::Result<TypedValue> ProcessesPropertyResolver::ResolveVariable(const base::Context&, const std::string& name) {
  log_.Debug("Resolving variable", {{"variableName", name}});
  std::optional<TypedValue> found = storage_->GetVariable(name);
  if (!found) {
    log_.Error("Variable not found", {{"variableName", name}});
    return base::Fail(base::Errorf("variable not found: {}", name));
  }
  log_.Trace("Variable resolved successfully", {{"variableName", name}, {"valueType", found->Value.TypeName()}});
  return *found;
}

base::Error ProcessesPropertyResolver::CannotConvert(std::string_view target, const Value& value) const {
  std::string text = types::FormatValue(value);
  log_.Error(fmt::format("Cannot convert value to {}", target), {{"valueType", value.TypeName()}, {"value", text}});
  return base::Errorf("cannot convert {} to {}", text, target);
}

base::Result<int64_t> ProcessesPropertyResolver::ResolveInt(const base::Context& ctx, const types::Property& property) {
  base::Result<TypedValue> resolved = Resolve(ctx, property);
  if (!resolved) return base::Fail(resolved.error());
  const Value& v = resolved->Value;
  if (std::optional<int64_t> i = v.AsInt()) return *i;
  if (std::optional<double> d = v.AsFloat()) {
    // NaN fails both comparisons; outside the range the cast is undefined.
    if (*d >= -0x1p63 && *d < 0x1p63) return static_cast<int64_t>(*d);
    return base::Fail(CannotConvert("int", v));
  }
  if (const std::string* s = v.AsString()) {
    base::Result<int64_t> n = ReadInt(*s);
    if (!n) log_.Error("Failed to convert string to int", {{"stringValue", *s}});
    return n;
  }
  return base::Fail(CannotConvert("int", v));
}

base::Result<double> ProcessesPropertyResolver::ResolveFloat(const base::Context& ctx,
                                                             const types::Property& property) {
  base::Result<TypedValue> resolved = Resolve(ctx, property);
  if (!resolved) return base::Fail(resolved.error());
  const Value& v = resolved->Value;
  if (std::optional<int64_t> i = v.AsInt()) return static_cast<double>(*i);
  if (std::optional<double> d = v.AsFloat()) return *d;
  if (const std::string* s = v.AsString()) {
    base::Result<double> n = ReadFloat(*s);
    if (!n) log_.Error("Failed to convert string to float", {{"stringValue", *s}});
    return n;
  }
  return base::Fail(CannotConvert("float64", v));
}

base::Result<bool> ProcessesPropertyResolver::ResolveBool(const base::Context& ctx, const types::Property& property) {
  base::Result<TypedValue> resolved = Resolve(ctx, property);
  if (!resolved) return base::Fail(resolved.error());
  const Value& v = resolved->Value;
  if (std::optional<int64_t> i = v.AsInt()) return *i != 0;
  // NaN is not 0, so it is true.
  if (std::optional<double> d = v.AsFloat()) return *d != 0;
  if (std::optional<bool> b = v.AsBool()) return *b;
  if (const std::string* s = v.AsString()) {
    base::Result<bool> b = ReadBool(*s);
    if (!b) log_.Error("Failed to convert string to bool", {{"stringValue", *s}});
    return b;
  }
  return base::Fail(CannotConvert("bool", v));
}

base::Result<std::string> ProcessesPropertyResolver::ResolveString(const base::Context& ctx,
                                                                   const types::Property& property) {
  base::Result<TypedValue> resolved = Resolve(ctx, property);
  if (!resolved) return base::Fail(resolved.error());
  if (resolved->Value.IsNull()) {
    log_.Debug("Resolved nil value to empty string");
    return std::string();
  }
  std::string text = ResolverText(resolved->Value);
  log_.Trace("Value converted to string", {{"result", text}});
  return text;
}

base::Result<std::string> ProcessesPropertyResolver::ResolveStringWithNull(const base::Context& ctx,
                                                                           const types::Property& property) {
  return ResolveString(ctx, property);
}

base::Result<types::Bytes> ProcessesPropertyResolver::ResolveImage(const base::Context& ctx,
                                                                   const types::Property& property) {
  if (property.Source.Type != types::kSourceDynamic) {
    log_.Error("Image property must be dynamic", {{"sourceType", property.Source.Type}});
    return base::Fail("image property must be dynamic");
  }
  base::Result<TypedValue> resolved = Resolve(ctx, property);
  if (!resolved) return base::Fail(resolved.error());
  // Resolve takes no "dynamic" source, so this is not reached; should it
  // ever take one, a byte string is the image.
  if (const types::Bytes* bytes = resolved->Value.AsBytes()) return *bytes;
  return base::Fail(CannotConvert("image", resolved->Value));
}

base::Result<std::string> ProcessesPropertyResolver::ResolveVariableName(const base::Context&,
                                                                         const types::Property& property) {
  const types::PropertySource& source = property.Source;
  if (source.Type != types::kSourceVariable) {
    log_.Error("Variable property must be dynamic", {{"sourceType", source.Type}});
    return base::Fail("variable property must be dynamic");
  }
  if (source.CommandID.empty() || storage_->GetVariable(source.PropertyPath)) {
    log_.Debug("Resolved variable name from property path", {{"resolvedName", source.PropertyPath}});
    return source.PropertyPath;
  }
  log_.Debug("Primary variable path not found, trying command ID as fallback",
             {{"propertyPath", source.PropertyPath}, {"fallbackCommandID", source.CommandID}});
  if (storage_->GetVariable(source.CommandID)) {
    log_.Debug("Resolved variable name from command ID");
    return source.CommandID;
  }
  log_.Error("Fallback variable resolution failed", {{"commandID", source.CommandID}});
  return base::Fail(base::Errorf("variable not found: {}", source.CommandID));
}

base::Result<types::TypedValueMap> ProcessesPropertyResolver::ResolveProperties(const base::Context& ctx,
                                                                                const types::PropertyMap& properties) {
  types::TypedValueMap out;
  for (const auto& [name, property] : properties) {
    auto start = std::chrono::steady_clock::now();
    base::Result<TypedValue> resolved = Resolve(ctx, property);
    if (!resolved) {
      auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
      log_.Error("Failed to resolve property", {Err(resolved.error()),
                                                {"propertyName", name},
                                                {"sourceType", property.Source.Type},
                                                {"time", base::FormatDuration(took)}});
      return base::Fail(base::Wrapf(resolved.error(), "failed to resolve property {}: ", name));
    }
    out.emplace(name, std::move(*resolved));
  }
  return out;
}

// The default variants: any failure gives the default, with a debug record.

base::Result<int64_t> ProcessesPropertyResolver::ResolveIntOrDefault(const base::Context& ctx,
                                                                     const types::Property& property,
                                                                     int64_t default_value) {
  base::Result<int64_t> v = ResolveInt(ctx, property);
  if (v) return v;
  log_.Debug("Using default int value due to resolution error", {Err(v.error()), {"defaultValue", default_value}});
  return default_value;
}

base::Result<double> ProcessesPropertyResolver::ResolveFloatOrDefault(const base::Context& ctx,
                                                                      const types::Property& property,
                                                                      double default_value) {
  base::Result<double> v = ResolveFloat(ctx, property);
  if (v) return v;
  log_.Debug("Using default float value due to resolution error", {Err(v.error()), {"defaultValue", default_value}});
  return default_value;
}

base::Result<std::string> ProcessesPropertyResolver::ResolveStringOrDefault(const base::Context& ctx,
                                                                            const types::Property& property,
                                                                            const std::string& default_value) {
  base::Result<std::string> v = ResolveString(ctx, property);
  if (v) return v;
  log_.Debug("Using default string value due to resolution error", {Err(v.error()), {"defaultValue", default_value}});
  return default_value;
}

base::Result<bool> ProcessesPropertyResolver::ResolveBoolOrDefault(const base::Context& ctx,
                                                                   const types::Property& property,
                                                                   bool default_value) {
  base::Result<bool> v = ResolveBool(ctx, property);
  if (v) return v;
  log_.Debug("Using default bool value due to resolution error", {Err(v.error()), {"defaultValue", default_value}});
  return default_value;
}

base::Result<types::Bytes> ProcessesPropertyResolver::ResolveImageOrDefault(const base::Context& ctx,
                                                                            const types::Property& property,
                                                                            const types::Bytes& default_value) {
  base::Result<types::Bytes> v = ResolveImage(ctx, property);
  if (v) return v;
  log_.Debug("Using default image due to resolution error",
             {Err(v.error()), {"defaultSize", static_cast<int64_t>(default_value.size())}});
  return default_value;
}

}  // namespace engine
