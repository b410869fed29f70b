// The one way the system's own code reports a failure: a function that can fail returns
// Expected<T> (Expected<void> when it has nothing to give), holding either its value or an Error
// that says what went wrong, where, and the errno behind it when there is one. Exceptions are
// left to the command line's boundary, which turns them into exit codes and answers.
//
//   Expected<std::string> bytes = readWholeFile(path);
//   if (!bytes) return bytes.error();       // passes the failure on unchanged
//   use(*bytes);
//
// ZEPHLO_TRY(expr) does the same for an Expected<void> in a function returning an Expected.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

struct Error {
  std::string path;    // the file or name it concerns; empty when none
  std::string reason;  // as a person reads it, e.g. "Permission denied"
  int code = 0;        // the errno behind it; 0 when there is none

  // The reason alone, or "<path>: <reason>" when a path is known.
  std::string describe() const { return path.empty() ? reason : path + ": " + reason; }
};

// An Error from an errno: its reason is the platform's text for it.
Error errorFromErrno(int code, std::string path = {});

template <typename T>
class [[nodiscard]] Expected {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>,
                "an Expected holds a value or an Error");

 public:
  Expected() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
  Expected(const T& value) : state_(std::in_place_index<0>, value) {}
  Expected(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool hasValue() const { return state_.index() == 0; }
  explicit operator bool() const { return hasValue(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

  // The value, or nothing for an Error: for a caller to whom the reason makes no difference.
  std::optional<T> asOptional() && {
    if (!hasValue()) return std::nullopt;
    return std::move(*this).value();
  }

 private:
  std::variant<T, Error> state_;
};

// Not [[nodiscard]]: a removal or a write whose effect line already tells of it may be left
// unchecked, as the platform's own calls are.
template <>
class Expected<void> {
 public:
  Expected() = default;
  Expected(Error error) : error_(std::move(error)), failed_(true) {}

  bool hasValue() const { return !failed_; }
  explicit operator bool() const { return hasValue(); }

  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace platform

// Evaluates an Expected; when it holds an Error, returns that Error from the enclosing function
// (which returns an Expected of any kind).
#define ZEPHLO_TRY(expr)                                               \
  do {                                                                 \
    auto zephloTryResult_ = (expr);                                    \
    if (!zephloTryResult_) return std::move(zephloTryResult_).error(); \
  } while (false)
