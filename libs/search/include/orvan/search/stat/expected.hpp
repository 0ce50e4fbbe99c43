// A value or an error, for the operations of the statistics and alignment code whose
// failures travel as values rather than exceptions.
#pragma once

#include <stdexcept>
#include <utility>
#include <variant>

namespace orvan::search {

// Carries a result or an error through a return value: a function returns a plain value on success
// or unexpected(e) on failure, and both convert implicitly to Expected. The Unexpected wrapper
// marks the failure, so callers test has_value() before reading either side.
template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected<E> unexpected(E e) {
  return Unexpected<E>{std::move(e)};
}

template <class T, class E>
class Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  template <class G>
  Expected(Unexpected<G> u) : v_(std::in_place_index<1>, std::move(u.error)) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { check(); return std::get<0>(v_); }
  const T& value() const& { check(); return std::get<0>(v_); }
  T&& value() && { check(); return std::get<0>(std::move(v_)); }
  // On a success this throws std::bad_variant_access, not the std::logic_error of check().
  const E& error() const { return std::get<1>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  void check() const {
    if (!has_value()) throw std::logic_error("value of a failed result");
  }
  // Built and read by index rather than by type, so T and E may be the same type.
  std::variant<T, E> v_;
};

template <class E>
class Expected<void, E> {
 public:
  // Default construction means success.
  Expected() = default;
  template <class G>
  Expected(Unexpected<G> u) : failed_(true), e_(std::move(u.error)) {}  // NOLINT
  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const E& error() const { return e_; }

 private:
  bool failed_ = false;
  // Exists on success too, so E must be default-constructible, and error() then returns this
  // value-initialised E.
  E e_{};
};

}  // namespace orvan::search
