#include <gtest/gtest.h>

#include <string>

#include "common/debug_line.h"

namespace norvane {
namespace {

TEST(DebugChannel, OnlyTheValueOneTurnsItOn) {
  struct Case {
    std::u16string value;
    bool on;
  };
  const Case cases[] = {
      {u"1", true}, {u"", false}, {u"0", false}, {u"true", false}, {u"11", false}, {u" 1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_value_enables(c.value), c.on) << c.value.size();
  }
}

TEST(DebugChannel, LineNamesTheReadingTheCallAndItsCode) {
  EXPECT_EQ(fallback_line("CPU load", call_failure_text("PdhAddEnglishCounterW", 0xC0000BB9u)),
            "norvane: CPU load fell back: PdhAddEnglishCounterW failed with 0xC0000BB9 "
            "(3221228473)\n");
  EXPECT_EQ(call_failure_text("LoadLibraryExW(nvml.dll)", 126),
            "LoadLibraryExW(nvml.dll) failed with 0x0000007E (126)");
}

}  // namespace
}  // namespace norvane
