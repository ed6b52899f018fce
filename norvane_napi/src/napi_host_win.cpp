#include "napi_host.h"

#include <windows.h>

#include "common/win_resources.h"

namespace norvane::node {
namespace {

NapiHost bind_to_host() {
  NapiHost host;
  HMODULE raw = nullptr;
  // No module name: the handle of the process's main executable, where Node-API lives.
  if (!GetModuleHandleExW(0, nullptr, &raw)) {
    return host;
  }
  const win::Library executable(raw);  // GetModuleHandleExW took a reference; give it back.
  bool found = true;
#define NORVANE_NAPI_RESOLVE(name, ...)                                        \
  host.name = win::proc_address<decltype(host.name)>(executable.get(), #name); \
  found = found && host.name != nullptr;
  NORVANE_NAPI_FUNCTIONS(NORVANE_NAPI_RESOLVE)
  host.complete = found;
  NORVANE_NAPI_EXTENSION_FUNCTIONS(NORVANE_NAPI_RESOLVE)
  host.extension_complete = found;
#undef NORVANE_NAPI_RESOLVE
  return host;
}

}  // namespace

const NapiHost& napi() {
  static const NapiHost host = bind_to_host();
  return host;
}

}  // namespace norvane::node
