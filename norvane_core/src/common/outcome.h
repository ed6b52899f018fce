#pragma once
// A value or the reason it could not be had. Steps that can fail return one, so that a failure
// travels as a value and each caller can stop early without exceptions: GPU detection with its
// Failure, the binding with the NodeApiError it raises in JavaScript.
#include <utility>
#include <variant>

namespace norvane {

template <typename T, typename Error>
class Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}      // NOLINT: implicit on purpose
  Outcome(Error error) : state_(std::move(error)) {}  // NOLINT: implicit on purpose

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace norvane
