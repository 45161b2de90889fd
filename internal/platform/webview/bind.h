// Typed bindings: turn a C++ function or member function into an Operation,
// decoding each argument from the call's JSON array with the lenient reader
// and encoding the result as JSON.
//
//   bridge.Bind("MacroService", {
//       webview::Method("DeleteMacro", &service, &MacroService::DeleteMacro, {"id"}),
//       webview::Func("Ping", {}, [] { return std::string("pong"); }),
//       webview::ContextOperation("SetContext"),
//   });
//
// Argument and result types:
//   std::string, bool, every integer type (whole-number literals within the
//   type's range only), float and double, std::optional<T> (null: none),
//   std::vector<T>, std::map<std::string or integer, T> (integer keys travel
//   as decimal texts), Json (any value), base::json::Node (any value, raw),
//   Bytes (std::vector<uint8_t>: sent by the UI as an array of numbers 0-255
//   or as base64 text, returned to it as base64 text, standard alphabet),
//   and records with these functions beside them (found by argument-dependent
//   lookup):
//     base::Status DecodeJson(const base::json::Node& node, T* out);
//     webview::Json EncodeJson(const T& value);
//     std::string TsTypeName(const T*);   // optional; "any" without it
// A null argument leaves a scalar at its zero value, like the peers' own
// decoders do.
// Results: void, base::Status, base::Result<T> and T; an error result is
// the call's rejection with the error's text. Floating-point results that
// hold a whole number are written as JSON integers (1000, not 1000.0).
// Decoding failures reject with "error parsing arguments: <why>".
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/error.h"
#include "base/json.h"
#include "internal/platform/webview/bridge.h"

namespace webview {

using Bytes = std::vector<uint8_t>;

using base::Base64Decode;
using base::Base64Encode;

// A parsed value as a JSON value (numbers keep their integer or float form).
Json NodeToJson(const base::json::Node& node);

// An operation that takes the UI context (SetContext, Startup): bound so that
// it keeps its number, but the UI cannot hand a context over, so a call is
// refused.
Operation ContextOperation(std::string name);

namespace bind_detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsMap : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<base::Result<T>> : std::true_type {};

template <typename T>
concept Decodable = requires(const base::json::Node& n, T* out) {
  { DecodeJson(n, out) } -> std::same_as<base::Status>;
};
template <typename T>
concept Encodable = requires(const T& v) {
  { EncodeJson(v) } -> std::convertible_to<Json>;
};
template <typename T>
concept Named = requires(const T* p) {
  { TsTypeName(p) } -> std::convertible_to<std::string>;
};

base::Status DecodeBytes(const base::json::Node& node, std::string_view what, Bytes* out);
base::Status DecodeInteger(const base::json::Node& node, std::string_view what, int64_t min, uint64_t max,
                           int64_t* out_signed, uint64_t* out_unsigned);
Json EncodeDouble(double value);

}  // namespace bind_detail

template <typename T>
base::Status DecodeValue(const base::json::Node& node, std::string_view what, T* out);

template <typename T>
Json EncodeValue(const T& value);

// The TypeScript type of T: as an argument (`as_result` false) or a result.
template <typename T>
std::string TsTypeOf(bool as_result = false) {
  using namespace bind_detail;
  if constexpr (std::is_same_v<T, void> || std::is_same_v<T, base::Status>) {
    return "void";
  } else if constexpr (IsResult<T>::value) {
    return TsTypeOf<typename T::value_type>(as_result);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return as_result ? "string" : "number[]";
  } else if constexpr (IsOptional<T>::value) {
    return TsTypeOf<typename T::value_type>(as_result) + " | null";
  } else if constexpr (IsVector<T>::value) {
    return "Array<" + TsTypeOf<typename T::value_type>(as_result) + ">";
  } else if constexpr (IsMap<T>::value) {
    return "Record<string, " + TsTypeOf<typename T::mapped_type>(as_result) + ">";
  } else if constexpr (Named<T>) {
    return TsTypeName(static_cast<const T*>(nullptr));
  } else {
    return "any";
  }
}

template <typename T>
base::Status DecodeValue(const base::json::Node& node, std::string_view what, T* out) {
  using namespace bind_detail;
  using Kind = base::json::Node::Kind;
  if constexpr (std::is_same_v<T, base::json::Node>) {
    *out = node;
    return base::Ok();
  } else if constexpr (std::is_same_v<T, Json>) {
    *out = NodeToJson(node);
    return base::Ok();
  } else if constexpr (IsOptional<T>::value) {
    if (node.IsNull()) {
      out->reset();
      return base::Ok();
    }
    typename T::value_type value{};
    auto st = DecodeValue(node, what, &value);
    if (!st) return st;
    *out = std::move(value);
    return base::Ok();
  } else if constexpr (Decodable<T>) {
    return DecodeJson(node, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (node.IsNull()) return base::Ok();
    if (node.kind != Kind::kString) return base::Fail(base::json::MismatchError(node, what, "string"));
    *out = node.text;
    return base::Ok();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (node.IsNull()) return base::Ok();
    if (node.kind != Kind::kBool) return base::Fail(base::json::MismatchError(node, what, "bool"));
    *out = node.boolean;
    return base::Ok();
  } else if constexpr (std::is_integral_v<T>) {
    if (node.IsNull()) return base::Ok();
    int64_t s = 0;
    uint64_t u = 0;
    auto st = DecodeInteger(node, what, static_cast<int64_t>(std::numeric_limits<T>::min()),
                            static_cast<uint64_t>(std::numeric_limits<T>::max()), &s, &u);
    if (!st) return st;
    *out = std::is_signed_v<T> ? static_cast<T>(s) : static_cast<T>(u);
    return base::Ok();
  } else if constexpr (std::is_floating_point_v<T>) {
    if (node.IsNull()) return base::Ok();
    if (node.kind != Kind::kNumber) return base::Fail(base::json::MismatchError(node, what, "number"));
    *out = static_cast<T>(node.number);
    return base::Ok();
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return DecodeBytes(node, what, out);
  } else if constexpr (IsVector<T>::value) {
    return base::json::ReadList(node, what, out, [&](const base::json::Node& item, typename T::value_type* v) {
      return DecodeValue(item, what, v);
    });
  } else if constexpr (IsMap<T>::value) {
    out->clear();
    return base::json::ReadMap(node, what, [&](const std::string& key, const base::json::Node& value) -> base::Status {
      typename T::key_type k{};
      if constexpr (std::is_same_v<typename T::key_type, std::string>) {
        k = key;
      } else {
        static_assert(std::is_integral_v<typename T::key_type>, "map keys are texts or integers");
        auto parsed = base::json::Parse(key);
        if (!parsed || parsed->kind != Kind::kNumber) {
          return base::Fail(base::Errorf("json: cannot read key \"{}\" of {} (integer)", key, what));
        }
        auto st = DecodeValue(*parsed, what, &k);
        if (!st) return st;
      }
      typename T::mapped_type v{};
      auto st = DecodeValue(value, what, &v);
      if (!st) return st;
      (*out)[std::move(k)] = std::move(v);
      return base::Ok();
    });
  } else {
    static_assert(sizeof(T) == 0, "no JSON decoding for this type: declare DecodeJson(const Node&, T*)");
  }
}

template <typename T>
Json EncodeValue(const T& value) {
  using namespace bind_detail;
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, base::json::Node>) {
    return NodeToJson(value);
  } else if constexpr (IsOptional<T>::value) {
    if (!value) return Json(nullptr);
    return EncodeValue(*value);
  } else if constexpr (Encodable<T>) {
    return Json(EncodeJson(value));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return Json(std::string(value));
  } else if constexpr (std::is_same_v<T, const char*>) {
    return Json(std::string(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return Json(value);
  } else if constexpr (std::is_integral_v<T>) {
    return Json(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return EncodeDouble(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return Json(Base64Encode(std::string_view(reinterpret_cast<const char*>(value.data()), value.size())));
  } else if constexpr (IsVector<T>::value) {
    Json list = Json::array();
    for (const auto& item : value) list.push_back(EncodeValue(item));
    return list;
  } else if constexpr (IsMap<T>::value) {
    Json object = Json::object();
    for (const auto& [k, v] : value) {
      if constexpr (std::is_same_v<typename T::key_type, std::string>) {
        object[k] = EncodeValue(v);
      } else {
        static_assert(std::is_integral_v<typename T::key_type>, "map keys are texts or integers");
        object[std::to_string(k)] = EncodeValue(v);
      }
    }
    return object;
  } else {
    static_assert(sizeof(T) == 0, "no JSON encoding for this type: declare EncodeJson(const T&)");
  }
}

namespace bind_detail {

template <typename Tuple, size_t... I>
base::Status DecodeAll(const base::json::Node& args, const std::vector<std::string>& names, Tuple& values,
                       std::index_sequence<I...>) {
  base::Status status = base::Ok();
  ((status ? (void)(status = DecodeValue(args.items[I], names[I], &std::get<I>(values))) : (void)0), ...);
  return status;
}

template <typename R, typename Fn, typename Tuple>
base::Result<Json> Apply(Fn& fn, Tuple&& values) {
  if constexpr (std::is_void_v<R>) {
    std::apply(fn, std::forward<Tuple>(values));
    return Json(nullptr);
  } else if constexpr (std::is_same_v<R, base::Status>) {
    base::Status status = std::apply(fn, std::forward<Tuple>(values));
    if (!status) return base::Fail(status.error());
    return Json(nullptr);
  } else if constexpr (IsResult<R>::value) {
    R result = std::apply(fn, std::forward<Tuple>(values));
    if (!result) return base::Fail(result.error());
    if constexpr (std::is_void_v<typename R::value_type>) {
      return Json(nullptr);
    } else {
      return EncodeValue(*result);
    }
  } else {
    return EncodeValue(std::apply(fn, std::forward<Tuple>(values)));
  }
}

template <typename R, typename... A>
Operation MakeOperation(std::string name, std::vector<std::string> names, std::function<R(A...)> fn) {
  constexpr size_t kCount = sizeof...(A);
  if (names.empty() && kCount > 0) {
    for (size_t i = 0; i < kCount; ++i) names.push_back("arg" + std::to_string(i + 1));
  }
  if (names.size() != kCount) {
    throw std::logic_error("webview: " + name + " takes " + std::to_string(kCount) + " parameters, " +
                           std::to_string(names.size()) + " names given");
  }
  Operation op;
  op.name = std::move(name);
  std::vector<std::string> types = {TsTypeOf<std::decay_t<A>>(false)...};
  for (size_t i = 0; i < kCount; ++i) op.params.push_back(Param{names[i], types[i]});
  op.ts_result = TsTypeOf<R>(true);
  op.call = [fn = std::move(fn), names = std::move(names)](const base::json::Node& args) mutable -> base::Result<Json> {
    std::tuple<std::decay_t<A>...> values{};
    base::Status status = DecodeAll(args, names, values, std::index_sequence_for<A...>{});
    if (!status) return base::Fail(base::Error::Wrap("error parsing arguments: ", status.error()));
    return Apply<R>(fn, std::move(values));
  };
  return op;
}

}  // namespace bind_detail

// A free function or lambda; `param_names` in call order (empty: "arg1"...).
template <typename F>
Operation Func(std::string name, std::vector<std::string> param_names, F&& f) {
  return bind_detail::MakeOperation(std::move(name), std::move(param_names), std::function{std::forward<F>(f)});
}

// A member function of `object`, which must outlive the bridge's use.
template <typename Obj, typename R, typename... A>
Operation Method(std::string name, Obj* object, R (Obj::*fn)(A...), std::vector<std::string> param_names = {}) {
  return bind_detail::MakeOperation(
      std::move(name), std::move(param_names),
      std::function<R(A...)>([object, fn](A... args) -> R { return (object->*fn)(std::forward<A>(args)...); }));
}

template <typename Obj, typename R, typename... A>
Operation Method(std::string name, const Obj* object, R (Obj::*fn)(A...) const,
                 std::vector<std::string> param_names = {}) {
  return bind_detail::MakeOperation(
      std::move(name), std::move(param_names),
      std::function<R(A...)>([object, fn](A... args) -> R { return (object->*fn)(std::forward<A>(args)...); }));
}

}  // namespace webview
