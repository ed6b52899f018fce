#include "common/debug_line.h"

#include <cstdio>

namespace norvane {

bool debug_value_enables(std::u16string_view value) {
  return value == u"1";
}

std::string call_failure_text(std::string_view call, uint32_t code) {
  char digits[32];
  std::snprintf(digits, sizeof(digits), "0x%08X (%u)", static_cast<unsigned>(code),
                static_cast<unsigned>(code));
  return std::string(call) + " failed with " + digits;
}

std::string fallback_line(std::string_view reading, std::string_view why) {
  std::string line = "norvane: ";
  line += reading;
  line += " fell back: ";
  line += why;
  line += '\n';
  return line;
}

}  // namespace norvane
