#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace errors {

// A fixed error value that callers recognise by identity. Define one at
// namespace scope; `Error::is` compares the tag's address, never its text.
struct Sentinel {
  const char* message;
};

// The one error type of the code base: a message and, optionally, the error
// it was made from. Wrapping keeps the cause reachable so callers can still
// match a sentinel however many layers of context were added on top.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(const Sentinel& sentinel)  // NOLINT: a sentinel converts implicitly
      : message_(sentinel.message), sentinel_(&sentinel) {}

  // `message` is the complete text (it normally embeds cause.message());
  // `cause` stays attached for matching.
  static Error wrap(std::string message, Error cause) {
    Error error(std::move(message));
    error.cause_ = std::make_shared<const Error>(std::move(cause));
    return error;
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error it wraps is `sentinel`.
  bool is(const Sentinel& sentinel) const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (e->sentinel_ == &sentinel) return true;
    }
    return false;
  }

 private:
  std::string message_;
  const Sentinel* sentinel_ = nullptr;
  std::shared_ptr<const Error> cause_;
};

// A value, or the error that kept it from being made. It is std::expected in
// all but one way: a call whose result nobody looks at does not compile
// without a warning, so that no error is dropped unseen. Where a result is
// ignored on purpose, `(void)` and a comment say so.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Expected = std::expected<T, Error>;

 public:
  using Expected::Expected;
  Result() = default;
  // A plain std::expected, as its own operations (and_then, transform, ...)
  // give back where the library has them.
  Result(Expected expected) : Expected(std::move(expected)) {}  // NOLINT: converts implicitly
};

// Result of an operation that yields nothing but may fail.
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

// "context: cause" with the cause kept for matching: the usual ": %w" form.
inline Error wrap(const std::string& context, Error cause) {
  std::string message = context + ": " + cause.message();
  return Error::wrap(std::move(message), std::move(cause));
}

// An error from the system's errno, worded like "open /x: no such file or directory".
Error fromErrno(const std::string& operation, const std::string& path, int errnum);
Error fromErrno(const std::string& operation, int errnum);

}  // namespace errors
