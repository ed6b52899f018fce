#include <windows.h>

#include "common/win_resources.h"
#include "napi_ext.h"

namespace norvane::ext {
namespace {

NapiExtHost bind_to_host() {
  NapiExtHost host;
  HMODULE raw = nullptr;
  // No module name: the handle of the process's main executable, where Node-API lives.
  if (!GetModuleHandleExW(0, nullptr, &raw)) {
    return host;
  }
  const win::Library executable(raw);  // GetModuleHandleExW took a reference; give it back.
  bool complete = true;
#define NORVANE_NAPI_EXT_RESOLVE(name, ...)                                    \
  host.name = win::proc_address<decltype(host.name)>(executable.get(), #name); \
  complete = complete && host.name != nullptr;
  NORVANE_NAPI_EXT_FUNCTIONS(NORVANE_NAPI_EXT_RESOLVE)
#undef NORVANE_NAPI_EXT_RESOLVE
  host.complete = complete;
  return host;
}

}  // namespace

const NapiExtHost& napi_ext() {
  static const NapiExtHost host = bind_to_host();
  return host;
}

}  // namespace norvane::ext
