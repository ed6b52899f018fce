#include "gpu/nvml_instance_win.h"

#include <shlobj.h>
#include <knownfolders.h>

#include <memory>
#include <string>

#include "common/debug_line.h"

namespace norvane::gpu {
namespace {

struct CoTaskMemDeleter {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// "<Program Files>\NVIDIA Corporation\NVSMI\nvml.dll", where older drivers install NVML. The
// folder comes from the shell, not from an environment variable the caller could point
// elsewhere.
std::wstring nvsmi_library_path() {
  wchar_t* folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &folder);
  const std::unique_ptr<wchar_t, CoTaskMemDeleter> owner(folder);
  if (FAILED(hr) || folder == nullptr) {
    return {};
  }
  return std::wstring(folder) + L"\\NVIDIA Corporation\\NVSMI\\nvml.dll";
}

// `error` receives the last failing load's error code when no copy loads.
win::Library load_nvml(DWORD& error) {
  // A missing or broken nvml.dll must never show a dialog.
  const win::CriticalErrorDialogsOff quiet;
  // Current drivers put nvml.dll into System32.
  win::Library library(LoadLibraryExW(L"nvml.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (library) {
    return library;
  }
  error = GetLastError();
  const std::wstring path = nvsmi_library_path();
  if (path.empty()) {
    return library;
  }
  // NVML's own dependencies are looked for beside it and in System32 only.
  library = win::Library(LoadLibraryExW(
      path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!library) {
    error = GetLastError();
  }
  return library;
}

template <typename Fn>
void resolve(HMODULE module, Fn& slot, const char* name) {
  slot = win::proc_address<Fn>(module, name);
}

NvmlEntryPoints resolve_entry_points(HMODULE module) {
  NvmlEntryPoints api;
  resolve(module, api.init, "nvmlInit_v2");
  resolve(module, api.shutdown, "nvmlShutdown");
  resolve(module, api.get_count, "nvmlDeviceGetCount_v2");
  resolve(module, api.get_handle_by_index, "nvmlDeviceGetHandleByIndex_v2");
  resolve(module, api.get_name, "nvmlDeviceGetName");
  resolve(module, api.get_brand, "nvmlDeviceGetBrand");
  resolve(module, api.get_pci_info, "nvmlDeviceGetPciInfo_v3");
  resolve(module, api.get_memory_info, "nvmlDeviceGetMemoryInfo");
  resolve(module, api.get_utilization_rates, "nvmlDeviceGetUtilizationRates");
  resolve(module, api.get_temperature, "nvmlDeviceGetTemperature");
  return api;
}

// Calls nvmlShutdown when it goes, unless told that someone else now does.
class ShutdownUnlessKept {
 public:
  explicit ShutdownUnlessKept(NvmlShutdownFn shutdown) : shutdown_(shutdown) {}
  ~ShutdownUnlessKept() {
    if (shutdown_ != nullptr) {
      shutdown_();
    }
  }
  ShutdownUnlessKept(const ShutdownUnlessKept&) = delete;
  ShutdownUnlessKept& operator=(const ShutdownUnlessKept&) = delete;
  void keep() { shutdown_ = nullptr; }

 private:
  NvmlShutdownFn shutdown_;
};

}  // namespace

Outcome<NvmlRef> NvmlInstance::open() {
  DWORD load_error = 0;
  win::Library library = load_nvml(load_error);
  if (!library) {
    return Failure{call_failure_text("LoadLibraryExW(nvml.dll)", load_error)};
  }
  const NvmlEntryPoints api = resolve_entry_points(library.get());
  if (api.init == nullptr) {
    return Failure{"nvml.dll has no nvmlInit_v2"};
  }
  const NvmlReturn status = api.init();
  if (status != kNvmlSuccess) {
    // Not initialised, so nothing to shut down; the library goes with `library`.
    return Failure{"nvmlInit_v2 failed: " + std::to_string(status)};
  }
  // Until the instance owns NVML, a failure (the allocation throwing) must still shut NVML down.
  // The guard goes before `library`, declared earlier, unloads the code nvmlShutdown lives in.
  ShutdownUnlessKept shutdown{api.shutdown};
  NvmlRef instance(new NvmlInstance(std::move(library), api));
  shutdown.keep();
  return instance;
}

NvmlInstance::~NvmlInstance() {
  // Whatever nvmlShutdown answers, the library is unloaded afterwards (by library_'s owner).
  if (api_.shutdown != nullptr) {
    api_.shutdown();
  }
}

}  // namespace norvane::gpu
