#pragma once

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// How a failure travels below the system's own code (base/, host/, tools/): an operation
// returns its value or a Failure, never a flag beside words kept elsewhere. A Failure says
// what failed and why in the words the user reads, and keeps the errno behind it where one
// decides what the caller does next (a full disk, a missing file, a timeout).
namespace ruk::base {

struct Failure {
  // The Linux error behind it, or the one a refusal of the code's own stands for (ETIMEDOUT
  // for a wait that ran out); 0 where none fits.
  int errno_value = 0;
  std::string words;  // what failed and why, as the user reads it
};

// The failure of errno `errno_value` in the system's words for it ("No such file or
// directory"), after `what` and ": " when `what` is given.
inline Failure ErrnoFailure(int errno_value, std::string what = "") {
  std::string words = std::strerror(errno_value);
  if (!what.empty()) words = std::move(what) + ": " + words;
  return {errno_value, std::move(words)};
}

// A value or the failure that kept it from being made. `E` is Failure, or a failure of a
// layer that adds to it (what the layer above is told besides).
template <typename T, typename E = Failure>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::decay_t<T>, std::decay_t<E>>);

 public:
  // Implicit both, so that a function returns its value or its failure as it is.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure; only when !ok().
  const E& failure() const& { return std::get<1>(state_); }
  E&& failure() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

// Done, or the failure.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E failure) : failure_(std::move(failure)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  const E& failure() const& { return failure_; }
  E&& failure() && { return std::move(failure_); }

 private:
  E failure_{};
  bool ok_ = true;
};

}  // namespace ruk::base
