#include "common/debug_win.h"

#include <windows.h>

#include <string>

#include "common/debug_line.h"

namespace norvane::win {
namespace {

void write_line(const std::string& line) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) {
    return;
  }
  // One write for the whole line, so that lines of several threads do not mix.
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

bool debug_enabled() {
  wchar_t value[4] = {};
  const DWORD length = GetEnvironmentVariableW(L"NORVANE_DEBUG", value, 4);
  // 0: not set; 4 or more: longer than any value that turns the channel on.
  if (length == 0 || length >= 4) {
    return false;
  }
  return debug_value_enables(std::u16string_view(reinterpret_cast<const char16_t*>(value), length));
}

void debug_fallback(std::string_view reading, std::string_view call, uint32_t code) {
  if (debug_enabled()) {
    write_line(fallback_line(reading, call_failure_text(call, code)));
  }
}

void debug_fallback(std::string_view reading, std::string_view why) {
  if (debug_enabled()) {
    write_line(fallback_line(reading, why));
  }
}

}  // namespace norvane::win
