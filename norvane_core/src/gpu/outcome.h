#pragma once
// A value or the reason it could not be had. GPU detection passes its failures up as values so
// that each step can stop early; the collector drops them, since no failure of this subsystem is
// shown to JavaScript.
#include <string>
#include <utility>
#include <variant>

namespace norvane::gpu {

struct Failure {
  std::string message;
};

template <typename T>
class Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}            // NOLINT: implicit on purpose
  Outcome(Failure failure) : state_(std::move(failure)) {}  // NOLINT: implicit on purpose

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const Failure& failure() const { return std::get<Failure>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// The outcome of a step that yields nothing but success.
struct Done {};

}  // namespace norvane::gpu
