/*
 * Checks three mappings of the Node-API binding: status codes to names, JavaScript value types to
 * names, and a date and time to milliseconds since 1970. The first two must answer Unknown for a
 * code outside their list, and the third must drop whatever is finer than a millisecond. The loops
 * stream the input into the message, so that a failure shows which case broke.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "date_time_ms.h"
#include "status.h"

namespace norvane::node {
namespace {

// The names are the `code` of every thrown Error, which callers compare against: a few of them
// spelled out, every code the list holds named once, and any other code Unknown.
TEST(NodeApiStatus, CodesHaveTheirStableNamesAndOthersAreUnknown) {
  struct Case {
    napi_status code;
    const char* name;
  };
  const Case cases[] = {
      {napi_ok, "Ok"},
      {napi_number_expected, "NumberExpected"},
      {napi_generic_failure, "GenericFailure"},
      {napi_pending_exception, "PendingException"},
      {napi_detachable_arraybuffer_expected, "DetachableArraybufferExpected"},
      {napi_no_external_buffers_allowed, "NoExternalBuffersAllowed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(node_api_status_name(node_api_status_from_code(c.code)), c.name) << c.code;
  }
  std::set<std::string_view> names;
  // Walks every integer from the first to the last named code, so a gap in the mapping fails as
  // Unknown and a repeated name fails on the insert.
  for (int code = napi_ok; code <= napi_no_external_buffers_allowed; ++code) {
    const std::string_view name = node_api_status_name(node_api_status_from_code(code));
    EXPECT_NE(name, "Unknown") << code;
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
  }
  // napi_cannot_run_js directly follows the last named code and so marks the upper edge, as -1
  // does the lower one.
  for (const int code : {-1, -100, static_cast<int>(napi_cannot_run_js), 24, 1000}) {
    EXPECT_EQ(node_api_status_from_code(code), NodeApiStatus::Unknown) << code;
    EXPECT_EQ(node_api_status_name(node_api_status_from_code(code)), "Unknown") << code;
  }
}

TEST(ValueTypeName, NamedTypesAndUnknown) {
  // The order is the numeric order of the types, since the loop uses the type code as index.
  const char* const names[] = {"Undefined", "Null",   "Boolean",  "Number",  "String",
                               "Symbol",    "Object", "Function", "External"};
  for (int type = 0; type <= 8; ++type) {
    EXPECT_EQ(value_type_name(type), names[type]) << type;
  }
  EXPECT_EQ(value_type_name(9), "Unknown");  // BigInt has no name in the message table
  EXPECT_EQ(value_type_name(-1), "Unknown");
}

TEST(DateTimeToMilliseconds, WholeMillisecondsWithTruncatedFraction) {
  struct Case {
    const char* what;
    DateTime t;
    int64_t expected;
  };
  // The fields are days since 1970, seconds of the day and nanoseconds. Before 1970 only the days
  // are negative: -86400000 + 86399000 + 123 = -877.
  const Case cases[] = {
      {"the 1970 epoch", {0, 0, 0}, 0},
      {"sub-millisecond fraction lost", {0, 0, 999999}, 0},
      {"one millisecond", {0, 0, 1000000}, 1},
      {"fraction truncated, not rounded", {0, 1, 999999999}, 1999},
      {"a day and a second", {1, 1, 0}, 86401000},
      {"before 1970", {-1, 86399, 123456789}, -877},
      {"2024-10-04 01:02:03", {20000, 3723, 0}, 1728003723000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_time_to_ms(c.t), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace norvane::node
