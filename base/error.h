// Error values and results. No exception crosses a module boundary: every
// operation that can fail returns a Result, and errors wrap their causes the
// way the messages read ("failed to create directory 'x': <cause>").
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace base {

// What kind of failure an error (or any error in its cause chain) is, for the
// few places that must tell them apart; almost every error is `kOther`.
enum class ErrorKind {
  kOther,
  kCanceled,          // "context canceled"
  kDeadlineExceeded,  // "context deadline exceeded"
};

class [[nodiscard]] Error {
 public:
  explicit Error(std::string text, ErrorKind kind = ErrorKind::kOther) : text_(std::move(text)), kind_(kind) {}

  // `prefix` + the cause's text; the cause stays attached.
  static Error Wrap(std::string prefix, Error cause) {
    Error e(std::move(prefix));
    e.text_ += cause.text_;
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  // The cause's text between a prefix and a suffix, for messages that lead
  // with the cause ("%w: %d" is Wrap("", cause, ": 999")).
  static Error Wrap(std::string prefix, Error cause, std::string_view suffix) {
    Error e = Wrap(std::move(prefix), std::move(cause));
    e.text_ += suffix;
    return e;
  }

  // The full text, causes included.
  const std::string& What() const { return text_; }
  ErrorKind Kind() const { return kind_; }
  // The wrapped error, or null.
  const Error* Cause() const { return cause_.get(); }

  // Whether this error or any error it wraps is of `kind`.
  bool Is(ErrorKind kind) const {
    for (const Error* e = this; e != nullptr; e = e->Cause()) {
      if (e->kind_ == kind) return true;
    }
    return false;
  }

  bool operator==(const Error& other) const { return text_ == other.text_ && kind_ == other.kind_; }

 private:
  std::string text_;
  ErrorKind kind_ = ErrorKind::kOther;
  std::shared_ptr<const Error> cause_;
};

// A new error from a fmt format string.
template <typename... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// Wraps `cause` behind a formatted prefix: Wrapf(err, "failed to open '{}': ", path).
template <typename... Args>
Error Wrapf(Error cause, fmt::format_string<Args...> format, Args&&... args) {
  return Error::Wrap(fmt::format(format, std::forward<Args>(args)...), std::move(cause));
}

// A value or an error. Inherits std::expected so that `return value;` and
// `return base::Fail(err);` both work; marked [[nodiscard]] so a dropped
// result is a compile error under -Werror.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}  // NOLINT
};

// An operation that returns nothing but may fail.
using Status = Result<void>;

inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> Fail(std::string text) { return std::unexpected<Error>(Error(std::move(text))); }
inline Status Ok() { return {}; }

// An error that may be absent, for fields and arguments that carry "no error".
using OptionalError = std::optional<Error>;

// The error of a failed status, or nothing.
inline OptionalError ErrorOf(const Status& s) {
  if (s) return std::nullopt;
  return s.error();
}

}  // namespace base

template <>
struct fmt::formatter<base::Error> : fmt::formatter<std::string_view> {
  auto format(const base::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.What(), ctx);
  }
};
