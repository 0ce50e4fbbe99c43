/*
 * Keeps an error's messages in the order they were added and joins them newest first, so that
 * context reads before its cause; each addition rebuilds what_.
 */
#include "orvan/base/error.hpp"

namespace orvan::base {

Error::Error(std::string message) {
  messages_.push_back(std::move(message));
  refresh();
}

Error& Error::context(std::string message) & {
  messages_.push_back(std::move(message));
  refresh();
  return *this;
}

Error&& Error::context(std::string message) && {
  messages_.push_back(std::move(message));
  refresh();
  return std::move(*this);
}

std::string Error::chain(std::string_view separator) const {
  std::string out;
  // "open failed", then context "loading", gives "loading: open failed" with separator ": ".
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (!out.empty()) out.append(separator);
    out.append(*it);
  }
  return out;
}

void Error::refresh() { what_ = chain(); }

}  // namespace orvan::base
