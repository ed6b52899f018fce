#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "native_call.h"

namespace norvane::ext {
namespace {

using node::NodeApiError;
using node::NodeApiStatus;
using node::Result;

// No environment is needed: the conversions here touch none, and the value they make is a marker.
napi_value marker(int n) {
  return reinterpret_cast<napi_value>(static_cast<uintptr_t>(0x1000 + n));
}

// What a call hands to its Promise, from its work on the module thread and its conversion on the
// JavaScript thread: the converted value, or the first failure with its own status and message.
TEST(WorkCall, SettlesWithTheValueOrTheFirstFailureAsItWas) {
  struct Case {
    const char* what;
    int work;  // 0 returns 7; 1 throws a runtime_error; 2 runs out of memory
    bool convert_fails;
    bool ok;
    NodeApiStatus status;
    std::string message;
  };
  const Case cases[] = {
      {"the value, converted", 0, false, true, NodeApiStatus::Ok, ""},
      {"a work that throws: its message", 1, false, false, NodeApiStatus::GenericFailure,
       "the disk went away"},
      {"a work out of memory: the exception's text", 2, false, false, NodeApiStatus::GenericFailure,
       std::bad_alloc().what()},
      {"a conversion that fails with a status: its own", 0, true, false,
       NodeApiStatus::StringExpected, "A string was expected"},
      {"a work that throws: no conversion to fail", 1, true, false, NodeApiStatus::GenericFailure,
       "the disk went away"},
  };
  for (const Case& c : cases) {
    int converted = -1;
    WorkCall call(
        [&c] {
          if (c.work == 1) {
            throw std::runtime_error("the disk went away");
          }
          if (c.work == 2) {
            throw std::bad_alloc();
          }
          return 7;
        },
        [&](napi_env, int value) -> Result<napi_value> {
          converted = value;
          if (c.convert_fails) {
            return NodeApiError{NodeApiStatus::StringExpected, "A string was expected"};
          }
          return marker(value);
        });
    call.run();
    const Result<napi_value> outcome = call.settle(nullptr);
    ASSERT_EQ(outcome.ok(), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(outcome.value(), marker(7)) << c.what;
      continue;
    }
    EXPECT_EQ(outcome.error().status, c.status) << c.what;
    EXPECT_EQ(outcome.error().message, c.message) << c.what;
    EXPECT_EQ(converted, c.work == 0 ? 7 : -1) << c.what << ": the conversion ran on a value only";
  }
}

}  // namespace
}  // namespace norvane::ext
