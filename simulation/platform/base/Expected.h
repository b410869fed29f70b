// The one way the system's own code reports a failure: a function that can fail returns
// Expected<T> (Expected<void> when it has nothing to give), holding either its value or an Error
// that says what went wrong, where, and the errno or the kind behind it. Exceptions are left to
// the command line's boundary, which turns them into exit codes and answers. Both are
// [[nodiscard]]: a failure is passed on, handled, or dropped with a (void) that says so.
//
//   Expected<std::string> bytes = readWholeFile(path);
//   if (!bytes) return bytes.error();       // passes the failure on unchanged
//   use(*bytes);
//
// In a function returning an Expected of any kind, two macros do the same in one line:
//   ZEPHLO_TRY(writeThing());                            // the value, if any, is dropped
//   ZEPHLO_TRY_ASSIGN(UniqueFd fd, openThing(path));     // declares fd from the value
// ZEPHLO_TRY_ASSIGN expands to more than one statement: give it a block of its own under an if.
//
// What a person reads of an Error is message(), or describe() with the path before it; what a
// program needs of it is in fields apart from the text (the errno, the kind, a lock's holder).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

enum class ErrorKind : std::uint8_t {
  Failed,        // a reason of the caller's own
  System,        // a system call failed: `code` holds its errno
  LockHeld,      // the writers' lock is held by another process, and no wait was asked for
  LockTimedOut,  // the writers' lock is still held by another process after the wait bound
};

// A process an Error concerns (the holder of a lock), as the kernel names it.
struct ErrorProcess {
  long pid = 0;      // 0: not known
  std::string name;  // its command name; empty when not known

  // "process 4242 (zephlo)", "process 4242", or empty when not known.
  std::string describe() const;
};

struct Error {
  // Made as Error{path, reason}, Error{path, reason, code} and so on, the later fields left out
  // where they say nothing.
  Error() = default;
  Error(std::string path, std::string reason, int code = 0, ErrorKind kind = ErrorKind::Failed,
        ErrorProcess holder = {})
      : path(std::move(path)),
        reason(std::move(reason)),
        code(code),
        kind(kind),
        holder(std::move(holder)) {}

  std::string path;    // the file or name it concerns; empty when none
  std::string reason;  // as a person reads it, e.g. "Permission denied"; it names the holder too
  int code = 0;        // the errno behind it; 0 when there is none
  ErrorKind kind = ErrorKind::Failed;
  ErrorProcess holder;  // for a lock held by another, who holds it when the kernel says

  // What a person reads, and the one text every message of the Error is made from: the reason,
  // whole (a lock's holder named in it). Empty only for a failure told where no text could be
  // made (memory ran out: `code` is ENOMEM).
  std::string message() const;
  // message() alone, or "<path>: <message()>" when a path is known.
  std::string describe() const { return path.empty() ? message() : path + ": " + message(); }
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

  // The value, or `fallback` for an Error: for a caller to whom the reason makes no difference.
  template <typename U>
  T value_or(U&& fallback) const& {
    return hasValue() ? value() : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename U>
  T value_or(U&& fallback) && {
    return hasValue() ? std::move(*this).value() : static_cast<T>(std::forward<U>(fallback));
  }

  // The value, or nothing for an Error: for a caller to whom the reason makes no difference.
  std::optional<T> asOptional() && {
    if (!hasValue()) return std::nullopt;
    return std::move(*this).value();
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Expected<void> {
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
// (which returns an Expected of any kind). A value it holds is dropped.
#define ZEPHLO_TRY(expr)                                               \
  do {                                                                 \
    auto zephloTryResult_ = (expr);                                    \
    if (!zephloTryResult_) return std::move(zephloTryResult_).error(); \
  } while (false)

// Evaluates an Expected<T>; when it holds an Error, returns that Error from the enclosing
// function, else moves its value into `decl` (a declaration, "UniqueFd fd", or a variable).
#define ZEPHLO_TRY_ASSIGN(decl, expr) \
  ZEPHLO_TRY_ASSIGN_WITH(ZEPHLO_TRY_JOIN(zephloTryValue_, __LINE__), decl, expr)
#define ZEPHLO_TRY_ASSIGN_WITH(held, decl, expr) \
  auto held = (expr);                            \
  if (!held) return std::move(held).error();     \
  decl = std::move(held).value()
#define ZEPHLO_TRY_JOIN(a, b) ZEPHLO_TRY_JOIN_TEXT(a, b)
#define ZEPHLO_TRY_JOIN_TEXT(a, b) a##b
