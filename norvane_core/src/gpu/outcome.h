#pragma once
// GPU detection passes its failures up as values so that each step can stop early; the collector
// drops them, since no failure of this subsystem is shown to JavaScript.
#include <string>

#include "common/outcome.h"

namespace norvane::gpu {

struct Failure {
  std::string message;
};

template <typename T>
using Outcome = norvane::Outcome<T, Failure>;

// The outcome of a step that yields nothing but success.
struct Done {};

}  // namespace norvane::gpu
