// A small rule kit that keeps the settings checks declarative: each field
// lists its rules in order, the first failing rule gives the field's message
// (or, for a nested record or a list, a map of the inner failures), and
// passing fields are left out of the outcome.
//
//   return rules::Validation(record)
//       .Field("label", record.Label, rules::Required{"Label is required"})
//       .Field("x", record.X, rules::Nested{})
//       .Errors();
//
// Rules hold their messages by view: pass literals or constants.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "pkg/types/value.h"
#include "services/blocks/text.h"

namespace blocks {

// Field key → message (text) or the nested failures (a map); what the UI
// shows beside the settings form's fields.
using FieldErrors = types::ValueMap;

namespace rules {

// What one failing rule reports; nothing when the rule passes.
using Outcome = std::optional<types::Value>;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Runs `rules` on `value` in order; the first failure wins.
template <typename T, typename R, typename... Rules>
Outcome FirstFailure(const T& value, const R& record, const Rules&... rules) {
  Outcome out;
  (void)((out = rules(value, record), out.has_value()) || ...);
  return out;
}

// Fails on an empty text, or on an absent optional value (an empty optional
// text too).
struct Required {
  std::string_view message;
  template <typename T, typename R>
  Outcome operator()(const T& value, const R&) const {
    if (Empty(value)) return types::Value(message);
    return std::nullopt;
  }

 private:
  static bool Empty(const std::string& text) { return text.empty(); }
  static bool Empty(const std::optional<std::string>& text) { return !text || text->empty(); }
  template <typename T>
  static bool Empty(const std::optional<T>& value) {
    return !value.has_value();
  }
  template <typename T>
  static bool Empty(const T&) {
    return false;
  }
};

// Fails only on an absent optional value or record; an empty text passes.
struct Present {
  std::string_view message;
  template <typename T, typename R>
  Outcome operator()(const T& value, const R&) const {
    if constexpr (IsOptional<T>::value) {
      if (!value.has_value()) return types::Value(message);
    }
    return std::nullopt;
  }
};

namespace detail {
inline const int64_t* IntOf(const int64_t& value) { return &value; }
inline const int64_t* IntOf(const std::optional<int64_t>& value) { return value ? &*value : nullptr; }
inline const std::string* TextOf(const std::string& value) { return &value; }
inline const std::string* TextOf(const std::optional<std::string>& value) { return value ? &*value : nullptr; }
}  // namespace detail

// A present integer below `min` fails, zero included; absent passes.
struct Min {
  int64_t min;
  std::string_view message;
  template <typename T, typename R>
  Outcome operator()(const T& value, const R&) const {
    const int64_t* n = detail::IntOf(value);
    if (n != nullptr && *n < min) return types::Value(message);
    return std::nullopt;
  }
};

// A present integer above `max` fails; absent passes.
struct Max {
  int64_t max;
  std::string_view message;
  template <typename T, typename R>
  Outcome operator()(const T& value, const R&) const {
    const int64_t* n = detail::IntOf(value);
    if (n != nullptr && *n > max) return types::Value(message);
    return std::nullopt;
  }
};

// Counts Unicode characters; an empty text passes (Required reports it).
struct Length {
  size_t min;
  size_t max;
  std::string_view message;
  template <typename T, typename R>
  Outcome operator()(const T& value, const R&) const {
    const std::string* text = detail::TextOf(value);
    if (text == nullptr || text->empty()) return std::nullopt;
    size_t n = CountCharacters(*text);
    if (n < min || n > max) return types::Value(message);
    return std::nullopt;
  }
};

// An empty text passes; any other must equal one of `allowed` exactly.
struct OneOf {
  std::vector<std::string_view> allowed;
  std::string_view message;
  OneOf(std::initializer_list<std::string_view> values, std::string_view msg) : allowed(values), message(msg) {}
  template <typename Range>
  OneOf(const Range& values, std::string_view msg) : allowed(std::begin(values), std::end(values)), message(msg) {}
  template <typename T, typename R>
  Outcome operator()(const T& value, const R&) const {
    const std::string* text = detail::TextOf(value);
    if (text == nullptr || text->empty()) return std::nullopt;
    for (std::string_view a : allowed) {
      if (a == *text) return std::nullopt;
    }
    return types::Value(message);
  }
};

// The inner rules apply only while `condition(record)` holds.
template <typename Condition, typename... Rules>
struct WhenRule {
  Condition condition;
  std::tuple<Rules...> rules;
  template <typename T, typename R>
  Outcome operator()(const T& value, const R& record) const {
    if (!condition(record)) return std::nullopt;
    return std::apply([&](const Rules&... r) { return FirstFailure(value, record, r...); }, rules);
  }
};

template <typename Condition, typename... Rules>
WhenRule<Condition, Rules...> When(Condition condition, Rules... rules) {
  return {std::move(condition), std::tuple<Rules...>(std::move(rules)...)};
}

// The inner rules apply to every element of a list; failures are keyed by
// the element's position ("0", "1", ...).
template <typename... Rules>
struct EachRule {
  std::tuple<Rules...> rules;
  template <typename E, typename R>
  Outcome operator()(const std::vector<E>& list, const R& record) const {
    types::ValueMap failures;
    for (size_t i = 0; i < list.size(); ++i) {
      Outcome failure = std::apply([&](const Rules&... r) { return FirstFailure(list[i], record, r...); }, rules);
      if (failure) failures.emplace(std::to_string(i), std::move(*failure));
    }
    if (failures.empty()) return std::nullopt;
    return types::Value(std::move(failures));
  }
};

template <typename... Rules>
EachRule<Rules...> Each(Rules... rules) {
  return {std::tuple<Rules...>(std::move(rules)...)};
}

// A check of the whole record, reported under this field.
template <typename R>
struct Custom {
  std::function<std::optional<std::string>(const R&)> check;
  template <typename T>
  Outcome operator()(const T&, const R& record) const {
    auto message = check(record);
    if (!message) return std::nullopt;
    return types::Value(std::move(*message));
  }
};

// A present nested record is checked by its own Validate(); absent passes.
struct Nested {
  template <typename T, typename R>
  Outcome operator()(const T& value, const R&) const {
    std::optional<FieldErrors> failures;
    if constexpr (IsOptional<T>::value) {
      if (!value.has_value()) return std::nullopt;
      failures = value->Validate();
    } else {
      failures = value.Validate();
    }
    if (!failures) return std::nullopt;
    return types::Value(std::move(*failures));
  }
};

// Collects the failing fields of one record.
template <typename R>
class Validation {
 public:
  explicit Validation(const R& record) : record_(record) {}

  template <typename T, typename... Rules>
  Validation& Field(std::string key, const T& value, const Rules&... rules) {
    if (Outcome failure = FirstFailure(value, record_, rules...)) errors_.insert_or_assign(std::move(key), *failure);
    return *this;
  }

  // Nothing when every field passed.
  std::optional<FieldErrors> Errors() const {
    if (errors_.empty()) return std::nullopt;
    return errors_;
  }

 private:
  const R& record_;
  FieldErrors errors_;
};

}  // namespace rules
}  // namespace blocks
