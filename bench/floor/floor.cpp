// The floor of every exported function: a bench-only addon with one function per collector that
// makes the platform calls the collector cannot do without, once each, and returns nothing. No
// record is built and nothing is converted, so the time of a floor function is what the system
// charges for the figures; the bench reports each real call as a ratio to it.
//
// "Cannot do without" means: every call whose answer decides a figure or a fall-back of the
// result, in the collector's order. A size asked for separately where a generous first buffer
// would do, a key opened twice, or a reading whose answer no figure uses is not part of it.
// The windowed functions make both of their samples back to back here, without the window; given
// a window in microseconds as their last argument, they wait it out between the samples the way
// the collectors do, which shows what the samples cost on a processor that idled through it.
#include <windows.h>
// After windows.h, which they build on.
#include <intrin.h>
#include <knownfolders.h>
#include <psapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <wbemidl.h>
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/pdh_win.h"
#include "common/sleep.h"
#include "fixture_module.h"

extern "C" {
// Declared here because MinGW's headers lack it; powrprof exports it.
__declspec(dllimport) LONG WINAPI
    CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID input, ULONG input_length,
                           PVOID output, ULONG output_length);
}

namespace {

using norvane::node::napi;

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Argument `index` as an unsigned number; 0 when it is missing.
uint32_t uint_argument(napi_env env, napi_callback_info info, size_t index) {
  size_t argc = 2;
  napi_value argv[2] = {nullptr, nullptr};
  uint32_t value = 0;
  if (napi().napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) == napi_ok &&
      argc > index) {
    napi().napi_get_value_uint32(env, argv[index], &value);
  }
  return value;
}

// The window between the samples, when the bench asks for one.
void wait_window(uint32_t microseconds) {
  if (microseconds != 0) {
    norvane::sleep_at_least(std::chrono::microseconds(microseconds));
  }
}

// ---- host ------------------------------------------------------------------------------------

napi_value floor_host(napi_env, napi_callback_info) {
  wchar_t name[256];
  DWORD size = 256;
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, name, &size);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    BYTE text[2048];
    DWORD text_size = sizeof(text);
    RegQueryValueExW(key, L"CurrentBuildNumber", nullptr, nullptr, text, &text_size);
    BYTE major[4];
    DWORD major_size = sizeof(major);
    RegQueryValueExW(key, L"CurrentMajorVersionNumber", nullptr, nullptr, major, &major_size);
    RegCloseKey(key);
  }
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  GetTickCount64();
  GetTickCount64();
  return nullptr;
}

// ---- CPU -------------------------------------------------------------------------------------

void cpu_sample(PDH_HQUERY query, PDH_HCOUNTER counter) {
  if (query != nullptr) {
    PdhCollectQueryData(query);
  }
  if (counter != nullptr) {
    PDH_FMT_COUNTERVALUE value;
    PdhGetFormattedCounterValue(counter, norvane::win::kPdhFmtDouble, nullptr, &value);
  }
  FILETIME idle, kernel, user;
  GetSystemTimes(&idle, &kernel, &user);
}

napi_value floor_cpu(napi_env env, napi_callback_info info) {
  static constexpr wchar_t kIdle[] = L"\\Processor(_Total)\\% Idle Time";
  PDH_HQUERY query = nullptr;
  PDH_HCOUNTER counter = nullptr;
  if (PdhOpenQueryA(nullptr, 0, &query) != ERROR_SUCCESS) {
    query = nullptr;
  }
  if (query != nullptr && PdhAddEnglishCounterW(query, kIdle, 0, &counter) != ERROR_SUCCESS) {
    counter = nullptr;
  }
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  int regs[4];
  __cpuid(regs, static_cast<int>(0x80000000u));
  for (unsigned leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
    __cpuid(regs, static_cast<int>(leaf));
  }
  std::vector<unsigned char> power(system.dwNumberOfProcessors * 24u);
  CallNtPowerInformation(ProcessorInformation, nullptr, 0, power.data(),
                         static_cast<ULONG>(power.size()));
  cpu_sample(query, counter);
  wait_window(uint_argument(env, info, 0));
  // A counter that could not be added is looked for once more in a new query before the second
  // sample (the object list is refreshed first, except under Wine, where that call is a stub).
  if (query != nullptr && counter == nullptr) {
    if (!running_under_wine()) {
      DWORD length = 0;
      PdhEnumObjectsA(nullptr, nullptr, nullptr, &length, norvane::win::kPerfDetailNovice, TRUE);
    }
    PdhCloseQuery(query);
    if (PdhOpenQueryA(nullptr, 0, &query) != ERROR_SUCCESS) {
      query = nullptr;
    }
    if (query != nullptr && PdhAddEnglishCounterW(query, kIdle, 0, &counter) != ERROR_SUCCESS) {
      counter = nullptr;
    }
  }
  cpu_sample(query, counter);
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records(256);
  DWORD length = static_cast<DWORD>(records.size() * sizeof(records[0]));
  GetLogicalProcessorInformation(records.data(), &length);
  if (query != nullptr) {
    PdhCloseQuery(query);
  }
  return nullptr;
}

// ---- memory ----------------------------------------------------------------------------------

napi_value floor_memory(napi_env, napi_callback_info) {
  MEMORYSTATUSEX status;
  std::memset(&status, 0, sizeof(status));
  status.dwLength = sizeof(status);
  GlobalMemoryStatusEx(&status);
  PERFORMANCE_INFORMATION performance;
  K32GetPerformanceInfo(&performance, sizeof(performance));
  return nullptr;
}

// ---- processes -------------------------------------------------------------------------------

// One walk over a Toolhelp snapshot, calling `each(pid)` for every entry.
template <typename Each>
void walk_snapshot(Each each) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return;
  }
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  if (Process32FirstW(snapshot, &entry)) {
    do {
      each(entry.th32ProcessID);
    } while (Process32NextW(snapshot, &entry));
  }
  CloseHandle(snapshot);
}

HANDLE open_process(uint32_t pid) {
  HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  return handle != nullptr ? handle : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

// Wine keeps the CPU times of other processes live only in the system's process list.
void read_process_list() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto query = reinterpret_cast<decltype(&NtQuerySystemInformation)>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
  std::vector<unsigned char> buffer(256 * 1024);
  ULONG needed = 0;
  query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
}

void process_sample(HANDLE process, bool times_from_list) {
  walk_snapshot([](uint32_t) {});
  FILETIME idle, kernel, user;
  GetSystemTimes(&idle, &kernel, &user);
  if (times_from_list) {
    read_process_list();
  } else {
    FILETIME creation, exit, process_kernel, process_user;
    GetProcessTimes(process, &creation, &exit, &process_kernel, &process_user);
  }
  PROCESS_MEMORY_COUNTERS_EX counters;
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof(counters));
}

napi_value floor_process(napi_env env, napi_callback_info info) {
  const uint32_t pid = uint_argument(env, info, 0);
  const bool times_from_list = running_under_wine() && pid != GetCurrentProcessId();
  const HANDLE process = open_process(pid);
  if (process != nullptr) {
    // The creation time; for the calling process the same call gives the first CPU times.
    if (times_from_list) {
      FILETIME creation, exit, kernel, user;
      GetProcessTimes(process, &creation, &exit, &kernel, &user);
    }
    process_sample(process, times_from_list);
    wait_window(uint_argument(env, info, 1));
    process_sample(process, times_from_list);
    CloseHandle(process);
  }
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  GlobalMemoryStatusEx(&status);
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return nullptr;
}

// ---- disks -----------------------------------------------------------------------------------

void read_volumes() {
  DWORD previous_mode = 0;
  SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS, &previous_mode);
  wchar_t volume[MAX_PATH + 1];
  const HANDLE find = FindFirstVolumeW(volume, MAX_PATH + 1);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      wchar_t paths[260];
      DWORD returned = 0;
      if (!GetVolumePathNamesForVolumeNameW(volume, paths, 260, &returned) || paths[0] == 0) {
        continue;
      }
      UINT type = GetDriveTypeW(volume);
      if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) {
        type = GetDriveTypeW(paths);  // Wine answers only for the mount path
      }
      if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) {
        continue;
      }
      wchar_t label[MAX_PATH + 1];
      wchar_t file_system[32];
      DWORD flags = 0;
      if (!GetVolumeInformationW(volume, label, MAX_PATH + 1, nullptr, nullptr, &flags, file_system,
                                 32)) {
        continue;
      }
      for (const wchar_t* mount = paths; *mount != 0; mount += wcslen(mount) + 1) {
        ULARGE_INTEGER total, free;
        GetDiskFreeSpaceExW(mount, nullptr, &total, &free);
      }
    } while (FindNextVolumeW(find, volume, MAX_PATH + 1));
    FindVolumeClose(find);
  }
  SetThreadErrorMode(previous_mode, nullptr);
}

napi_value floor_disk(napi_env, napi_callback_info) {
  struct Opened {
    uint32_t pid;
    HANDLE handle;
  };
  std::vector<Opened> opened;
  opened.reserve(1024);
  walk_snapshot([&](uint32_t pid) {
    const HANDLE handle = pid == 0 ? nullptr : open_process(pid);
    opened.push_back({pid, handle});
    IO_COUNTERS io;
    if (handle != nullptr) {
      GetProcessIoCounters(handle, &io);
    }
  });
  // The second sample reads the processes the first one opened; a new one would be opened here.
  walk_snapshot([&](uint32_t pid) {
    for (const Opened& o : opened) {
      if (o.pid == pid) {
        IO_COUNTERS io;
        if (o.handle != nullptr) {
          GetProcessIoCounters(o.handle, &io);
        }
        return;
      }
    }
  });
  for (const Opened& o : opened) {
    if (o.handle != nullptr) {
      CloseHandle(o.handle);
    }
  }
  read_volumes();
  return nullptr;
}

// ---- network ---------------------------------------------------------------------------------

void read_adapters() {
  std::vector<uint64_t> buffer(15360 / sizeof(uint64_t));
  ULONG length = 15360;
  GetAdaptersAddresses(AF_UNSPEC,
                       GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                       nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &length);
}

// The interface table with both of its adapter passes (addresses, then MAC addresses): each pass
// has its own query, so that a failure of one leaves the other's figures in place.
void read_interface_table() {
  PMIB_IF_TABLE2 table = nullptr;
  if (GetIfTable2(&table) != NO_ERROR) {
    return;
  }
  FreeMibTable(table);
  read_adapters();
  read_adapters();
}

napi_value floor_network(napi_env, napi_callback_info) {
  read_interface_table();
  return nullptr;
}

napi_value floor_current_network(napi_env env, napi_callback_info info) {
  read_interface_table();
  wait_window(uint_argument(env, info, 0));
  read_interface_table();
  return nullptr;
}

// ---- GPU -------------------------------------------------------------------------------------

void read_pdh_counter(const wchar_t* path) {
  PDH_HQUERY query = nullptr;
  if (PdhOpenQueryW(nullptr, 0, &query) != ERROR_SUCCESS) {
    return;
  }
  PDH_HCOUNTER counter = nullptr;
  if (PdhAddCounterW(query, path, 0, &counter) == ERROR_SUCCESS) {
    PdhCollectQueryData(query);
    PDH_FMT_COUNTERVALUE value;
    PdhGetFormattedCounterValue(counter, norvane::win::kPdhFmtDouble, nullptr, &value);
  }
  PdhCloseQuery(query);
}

// Only the path this machine takes is made: the NVML one when nvml.dll loads, otherwise WMI and
// the two counters.
napi_value floor_gpu(napi_env, napi_callback_info) {
  DWORD previous_mode = 0;
  SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS, &previous_mode);
  HMODULE nvml = LoadLibraryExW(L"nvml.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (nvml == nullptr) {
    wchar_t* folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &folder))) {
      std::wstring path = std::wstring(folder) + L"\\NVIDIA Corporation\\NVSMI\\nvml.dll";
      nvml = LoadLibraryExW(path.c_str(), nullptr,
                            LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    CoTaskMemFree(folder);
  }
  SetThreadErrorMode(previous_mode, nullptr);
  if (nvml != nullptr) {
    FreeLibrary(nvml);  // machines with NVML are not measured by this floor
    return nullptr;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  IWbemLocator* locator = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(&locator)))) {
    return nullptr;
  }
  IWbemServices* services = nullptr;
  IWbemContext* context = nullptr;
  BSTR resource = SysAllocString(L"ROOT\\CIMV2");
  if (SUCCEEDED(locator->ConnectServer(resource, nullptr, nullptr, nullptr,
                                       WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                                       &services)) &&
      SUCCEEDED(CoCreateInstance(CLSID_WbemContext, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemContext,
                                 reinterpret_cast<void**>(&context))) &&
      SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                  RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                  EOAC_NONE))) {
    BSTR language = SysAllocString(L"WQL");
    BSTR text = SysAllocString(L"SELECT * FROM Win32_VideoController");
    IEnumWbemClassObject* rows = nullptr;
    if (SUCCEEDED(services->ExecQuery(language, text,
                                      WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                      context, &rows)) &&
        rows != nullptr) {
      for (;;) {
        IWbemClassObject* row = nullptr;
        ULONG returned = 0;
        if (FAILED(rows->Next(static_cast<LONG>(WBEM_INFINITE), 1, &row, &returned)) ||
            returned == 0 || row == nullptr) {
          break;
        }
        for (const wchar_t* name :
             {L"Name", L"VideoProcessor", L"AdapterCompatibility", L"DeviceId", L"AdapterRam"}) {
          VARIANT value;
          VariantInit(&value);
          CIMTYPE type = 0;
          row->Get(name, 0, &value, &type, nullptr);
          VariantClear(&value);
        }
        row->Release();
      }
      rows->Release();
    }
    SysFreeString(language);
    SysFreeString(text);
  }
  SysFreeString(resource);
  if (context != nullptr) {
    context->Release();
  }
  if (services != nullptr) {
    services->Release();
  }
  locator->Release();
  read_pdh_counter(L"\\GPU Adapter Memory(*)\\Dedicated Usage");
  read_pdh_counter(L"\\GPU Engine(*)\\Utilization Percentage");
  return nullptr;
}

}  // namespace

NORVANE_FIXTURE_MODULE({"getHostInfo", floor_host}, {"getNetworkInfo", floor_network},
                       {"getCurrentNetwork", floor_current_network},
                       {"getProcessInfo", floor_process}, {"getCpuInfo", floor_cpu},
                       {"getMemoryInfo", floor_memory}, {"getDiskInfo", floor_disk},
                       {"getGpuInfo", floor_gpu})
