// Result of a fallible operation: a value, or an Error that says what went
// wrong. Who reads the message decides how it is written.
//
// Shown to a person: a native command rejects with its error's message (the
// bridge's rejection; gradewise-call prints it), and the launcher and the
// demo server print why they could not start. Those messages are one
// plain-English sentence, and everything a command body can return must be
// one: the scan, print, scan-folder and shell layers beneath the commands
// write sentences. (The web client shows its own fallback text instead of a
// rejection; a scan's status lines are the only host words it shows.)
//
// Logged only: bundle delivery (ota/) never answers a command; its failures
// end as "ota: " diagnostic lines, so its messages are lowercase fragments
// that complete such a line, made with `diagnostic()` and kind Diagnostic.
//
// A caller that must act on the kind of a failure branches on `kind`, never
// on the wording of the message.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace gw {

enum class ErrorKind : int {
  Failed,      // nothing more to act on than the sentence
  Diagnostic,  // a fragment for a log line, never shown to a person
  // A subsystem names the kinds only its own callers act on from here on,
  // beside the operation that fails with them, so that base/ needs no word of
  // the subsystems above it.
  FirstOwn = 100,
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Failed;
};

[[nodiscard]] inline Error fail(std::string message) { return Error{std::move(message)}; }
[[nodiscard]] inline Error fail(ErrorKind kind, std::string message) { return Error{std::move(message), kind}; }
[[nodiscard]] inline Error diagnostic(std::string message) { return Error{std::move(message), ErrorKind::Diagnostic}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : m_value(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return m_value.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_value); }
  const T& value() const& { return std::get<0>(m_value); }
  T&& value() && { return std::get<0>(std::move(m_value)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  [[nodiscard]] const Error& error() const { return std::get<1>(m_value); }
  [[nodiscard]] const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> m_value;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_error(std::move(error)), m_failed(true) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const Error& error() const { return m_error; }
  [[nodiscard]] const std::string& message() const { return m_error.message; }

 private:
  Error m_error;
  bool m_failed = false;
};

namespace detail {

template <class T>
T take_value(Result<T>&& result) {
  return std::move(result).value();
}
inline void take_value(Result<void>&&) {}

}  // namespace detail

}  // namespace gw

// GW_TRY(expression) evaluates a Result: when it holds an error, the enclosing
// function returns that error at once; otherwise GW_TRY yields the value (or
// nothing, for Result<void>):
//   auto text = GW_TRY(read_whole(path));
//   GW_TRY(write_whole(path, text));
// A GCC statement expression, which GCC and Clang both build; __extension__
// keeps it out of -Wpedantic's reach.
#define GW_TRY(...)                                          \
  __extension__({                                            \
    auto gw_try_result_ = (__VA_ARGS__);                     \
    if (!gw_try_result_.ok()) return gw_try_result_.error(); \
    ::gw::detail::take_value(std::move(gw_try_result_));     \
  })
