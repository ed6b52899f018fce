#include "common/wine_win.h"

#include <windows.h>

namespace norvane::win {

bool running_under_wine() {
  // ntdll is mapped into every process, so no reference needs to be taken or released.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace norvane::win
