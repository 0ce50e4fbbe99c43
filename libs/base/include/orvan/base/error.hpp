// The error value every wing uses: a message with a chain of context messages.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::base {

// An exception carrying a chain of messages. The first message is the innermost cause;
// each `context` call adds an outer message, as a caller explains what it was doing.
class Error : public std::exception {
 public:
  explicit Error(std::string message);

  // Adds an outer message and returns *this so that callers can rethrow it.
  Error& context(std::string message) &;
  Error&& context(std::string message) &&;

  // The outermost message.
  const std::string& top() const { return messages_.back(); }
  // The innermost message (the original cause).
  const std::string& root() const { return messages_.front(); }
  // All messages, outermost first, joined by `separator` (": " by default).
  std::string chain(std::string_view separator = ": ") const;
  // Innermost first.
  const std::vector<std::string>& messages() const { return messages_; }

  // The whole chain on one line.
  const char* what() const noexcept override { return what_.c_str(); }

  // The system's error number when a system call failed (0 otherwise): a program that gives the
  // system's text in a form of its own reads it from here instead of from the message.
  int os_error() const { return os_error_; }
  Error& with_os_error(int code) & {
    os_error_ = code;
    return *this;
  }
  Error&& with_os_error(int code) && {
    os_error_ = code;
    return std::move(*this);
  }

 private:
  void refresh();
  std::vector<std::string> messages_;
  std::string what_;
  int os_error_ = 0;
};

// Runs `f`; an Error escaping it gets `message` as its new outer context, and any other
// std::exception is turned into an Error with that context.
template <class F>
decltype(auto) with_context(std::string message, F&& f) {
  try {
    return f();
  } catch (Error& e) {
    e.context(std::move(message));
    throw;
  } catch (const std::exception& e) {
    throw Error(e.what()).context(std::move(message));
  }
}

}  // namespace orvan::base
