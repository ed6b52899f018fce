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
#include <setupapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <wbemidl.h>
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <winternl.h>
#include <winioctl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/pdh_win.h"
#include "common/sleep.h"
#include "common/win_resources.h"
#include "fixture_module.h"
#include "gpu/com_win.h"
#include "napi_host.h"

extern "C" {
// Declared here because MinGW's headers lack it; powrprof exports it.
__declspec(dllimport) LONG WINAPI
    CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID input, ULONG input_length,
                           PVOID output, ULONG output_length);
}

namespace {

using norvane::gpu::Bstr;
using norvane::gpu::ComPtr;
using norvane::gpu::Variant;
using norvane::node::napi;
using norvane::win::CriticalErrorDialogsOff;
using norvane::win::Library;
using norvane::win::PdhQuery;
using norvane::win::RegKey;
using norvane::win::UniqueHandle;

// The owners the readers use, for the two resources they wrap in their own files.
struct FindVolumeTraits {
  static HANDLE empty() { return INVALID_HANDLE_VALUE; }
  static bool valid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
  static void release(HANDLE h) { FindVolumeClose(h); }
};
using FindVolumeHandle = norvane::win::Unique<HANDLE, FindVolumeTraits>;

struct MibTableTraits {
  static PMIB_IF_TABLE2 empty() { return nullptr; }
  static bool valid(PMIB_IF_TABLE2 t) { return t != nullptr; }
  static void release(PMIB_IF_TABLE2 t) { FreeMibTable(t); }
};
using MibIfTable = norvane::win::Unique<PMIB_IF_TABLE2, MibTableTraits>;

struct KnownFolderTraits {
  static wchar_t* empty() { return nullptr; }
  static bool valid(wchar_t* p) { return p != nullptr; }
  static void release(wchar_t* p) { CoTaskMemFree(p); }
};
using KnownFolderPath = norvane::win::Unique<wchar_t*, KnownFolderTraits>;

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
  RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                    KEY_READ, key.receive()) == ERROR_SUCCESS) {
    BYTE text[2048];
    DWORD text_size = sizeof(text);
    RegQueryValueExW(key.get(), L"CurrentBuildNumber", nullptr, nullptr, text, &text_size);
    BYTE major[4];
    DWORD major_size = sizeof(major);
    RegQueryValueExW(key.get(), L"CurrentMajorVersionNumber", nullptr, nullptr, major, &major_size);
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

void cpu_sample(const PdhQuery& query, PDH_HCOUNTER counter) {
  if (query) {
    PdhCollectQueryData(query.get());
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
  PdhQuery query;
  PDH_HCOUNTER counter = nullptr;
  if (PdhOpenQueryA(nullptr, 0, query.receive()) != ERROR_SUCCESS) {
    query.release();  // nothing was opened
  }
  if (query && PdhAddEnglishCounterW(query.get(), kIdle, 0, &counter) != ERROR_SUCCESS) {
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
  if (query && counter == nullptr) {
    if (!running_under_wine()) {
      DWORD length = 0;
      PdhEnumObjectsA(nullptr, nullptr, nullptr, &length, norvane::win::kPerfDetailNovice, TRUE);
    }
    // receive() closes the first query before the new one is opened.
    if (PdhOpenQueryA(nullptr, 0, query.receive()) != ERROR_SUCCESS) {
      query.release();
    }
    if (query && PdhAddEnglishCounterW(query.get(), kIdle, 0, &counter) != ERROR_SUCCESS) {
      counter = nullptr;
    }
  }
  cpu_sample(query, counter);
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> records(256);
  DWORD length = static_cast<DWORD>(records.size() * sizeof(records[0]));
  GetLogicalProcessorInformation(records.data(), &length);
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
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    return;
  }
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  if (Process32FirstW(snapshot.get(), &entry)) {
    do {
      each(entry.th32ProcessID);
    } while (Process32NextW(snapshot.get(), &entry));
  }
}

UniqueHandle open_process(uint32_t pid) {
  UniqueHandle handle(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!handle) {
    handle = UniqueHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  }
  return handle;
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
  const UniqueHandle process = open_process(pid);
  if (process) {
    // The creation time; for the calling process the same call gives the first CPU times.
    if (times_from_list) {
      FILETIME creation, exit, kernel, user;
      GetProcessTimes(process.get(), &creation, &exit, &kernel, &user);
    }
    process_sample(process.get(), times_from_list);
    wait_window(uint_argument(env, info, 1));
    process_sample(process.get(), times_from_list);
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
  const CriticalErrorDialogsOff no_dialogs;
  wchar_t volume[MAX_PATH + 1];
  const FindVolumeHandle find(FindFirstVolumeW(volume, MAX_PATH + 1));
  if (find) {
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
    } while (FindNextVolumeW(find.get(), volume, MAX_PATH + 1));
  }
}

napi_value floor_disk(napi_env, napi_callback_info) {
  struct Opened {
    uint32_t pid;
    UniqueHandle handle;
  };
  std::vector<Opened> opened;
  opened.reserve(1024);
  walk_snapshot([&](uint32_t pid) {
    opened.push_back({pid, pid == 0 ? UniqueHandle() : open_process(pid)});
    IO_COUNTERS io;
    if (opened.back().handle) {
      GetProcessIoCounters(opened.back().handle.get(), &io);
    }
  });
  // The second sample reads the processes the first one opened; a new one would be opened here.
  walk_snapshot([&](uint32_t pid) {
    for (const Opened& o : opened) {
      if (o.pid == pid) {
        IO_COUNTERS io;
        if (o.handle) {
          GetProcessIoCounters(o.handle.get(), &io);
        }
        return;
      }
    }
  });
  opened.clear();  // the handles close here, before the volumes are read, as in the collector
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
  {
    MibIfTable table;
    if (GetIfTable2(table.receive()) != NO_ERROR) {
      table.release();  // nothing was allocated
      return;
    }
  }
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
  PdhQuery query;
  if (PdhOpenQueryW(nullptr, 0, query.receive()) != ERROR_SUCCESS) {
    query.release();  // nothing was opened
    return;
  }
  PDH_HCOUNTER counter = nullptr;
  if (PdhAddCounterW(query.get(), path, 0, &counter) == ERROR_SUCCESS) {
    PdhCollectQueryData(query.get());
    PDH_FMT_COUNTERVALUE value;
    PdhGetFormattedCounterValue(counter, norvane::win::kPdhFmtDouble, nullptr, &value);
  }
}

// Only the path this machine takes is made: the NVML one when nvml.dll loads, otherwise WMI and
// the two counters.
napi_value floor_gpu(napi_env, napi_callback_info) {
  {
    const CriticalErrorDialogsOff no_dialogs;
    Library nvml(LoadLibraryExW(L"nvml.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!nvml) {
      KnownFolderPath folder;
      if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, folder.receive()))) {
        const std::wstring path =
            std::wstring(folder.get()) + L"\\NVIDIA Corporation\\NVSMI\\nvml.dll";
        nvml = Library(
            LoadLibraryExW(path.c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
      }
    }
    if (nvml) {
      return nullptr;  // machines with NVML are not measured by this floor
    }
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  {
    ComPtr<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator.receive_void()))) {
      return nullptr;
    }
    const Bstr resource(L"ROOT\\CIMV2");
    ComPtr<IWbemServices> services;
    ComPtr<IWbemContext> context;
    if (SUCCEEDED(locator->ConnectServer(resource.get(), nullptr, nullptr, nullptr,
                                         WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                                         services.receive())) &&
        SUCCEEDED(CoCreateInstance(CLSID_WbemContext, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWbemContext, context.receive_void())) &&
        SUCCEEDED(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                    RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                    EOAC_NONE))) {
      const Bstr language(L"WQL");
      const Bstr text(L"SELECT * FROM Win32_VideoController");
      ComPtr<IEnumWbemClassObject> rows;
      if (SUCCEEDED(services->ExecQuery(language.get(), text.get(),
                                        WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                        context.get(), rows.receive())) &&
          rows) {
        for (;;) {
          ComPtr<IWbemClassObject> row;
          ULONG returned = 0;
          if (FAILED(rows->Next(static_cast<LONG>(WBEM_INFINITE), 1, row.receive(), &returned)) ||
              returned == 0 || !row) {
            break;
          }
          for (const wchar_t* name :
               {L"Name", L"VideoProcessor", L"AdapterCompatibility", L"DeviceId", L"AdapterRam"}) {
            Variant value;
            CIMTYPE type = 0;
            row->Get(name, 0, value.get(), &type, nullptr);
          }
        }
      }
    }
  }
  read_pdh_counter(L"\\GPU Adapter Memory(*)\\Dedicated Usage");
  read_pdh_counter(L"\\GPU Engine(*)\\Utilization Percentage");
  return nullptr;
}

// ---- monitor ---------------------------------------------------------------------------------
//
// A monitor sample's bare calls: the clocks, the processor times (one call per group), one process
// snapshot into a buffer large enough at once, both memory calls, the space of each mount path the
// monitor lists (its volume list is kept between samples, so listing is no part of a sample), the
// interface table, the DOS device list with each physical disk's performance request, and the
// power status with the battery device list. (The GPU process and thermal zone queries are kept
// open between samples and, under Wine, closed at the first: no call of a sample's own there.)

using NtQueryFn = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

NtQueryFn nt_query() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ? nullptr
                          : reinterpret_cast<NtQueryFn>(reinterpret_cast<void (*)()>(
                                GetProcAddress(ntdll, "NtQuerySystemInformation")));
}

void floor_process_snapshot() {
  const NtQueryFn query = nt_query();
  if (query == nullptr) {
    return;
  }
  std::vector<unsigned char> buffer(256 * 1024);
  ULONG needed = 0;
  while (query(5, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) ==
         static_cast<LONG>(0xC0000004L)) {
    buffer.resize(buffer.size() * 2 + needed);
  }
}

// The mount paths of the first argument (an array of texts such as "C:\\").
std::vector<std::wstring> mount_arguments(napi_env env, napi_callback_info info) {
  const auto& ext = napi();
  size_t argc = 2;
  napi_value argv[2] = {nullptr, nullptr};
  std::vector<std::wstring> mounts;
  uint32_t length = 0;
  if (!ext.extension_complete ||
      napi().napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok || argc < 1 ||
      ext.napi_get_array_length(env, argv[0], &length) != napi_ok) {
    return mounts;
  }
  for (uint32_t i = 0; i < length; ++i) {
    napi_value item = nullptr;
    char text[MAX_PATH] = {};
    size_t copied = 0;
    if (ext.napi_get_element(env, argv[0], i, &item) == napi_ok &&
        ext.napi_get_value_string_utf8(env, item, text, sizeof(text), &copied) == napi_ok) {
      mounts.emplace_back(text, text + copied);  // drive paths are ASCII
    }
  }
  return mounts;
}

// Parts, for the bench's breakdown: 1 clocks, 2 processors, 4 processes, 8 memory, 16 volumes,
// 32 interfaces, 64 disks, 128 power; all of them when the second argument is missing.
napi_value floor_monitor_sample(napi_env env, napi_callback_info info) {
  const std::vector<std::wstring> mounts = mount_arguments(env, info);
  const uint32_t asked = uint_argument(env, info, 1);
  const uint32_t parts = asked == 0 ? 0xFF : asked;
  if (parts & 1) {
    LARGE_INTEGER count{}, frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
  }
  if (parts & 2) {
    const NtQueryFn query = nt_query();
    const DWORD count = GetActiveProcessorCount(0);
    std::vector<unsigned char> buffer(size_t{48} * count);
    ULONG returned = 0;
    if (query != nullptr && GetActiveProcessorGroupCount() == 1) {
      query(8, buffer.data(), static_cast<ULONG>(buffer.size()), &returned);
    }
  }
  if (parts & 4) {
    floor_process_snapshot();
  }
  if (parts & 8) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    GlobalMemoryStatusEx(&status);
    PERFORMANCE_INFORMATION performance{};
    K32GetPerformanceInfo(&performance, sizeof(performance));
  }
  if (parts & 16) {
    const CriticalErrorDialogsOff quiet;
    for (const std::wstring& mount : mounts) {
      ULARGE_INTEGER available{}, total{}, free{};
      GetDiskFreeSpaceExW(mount.c_str(), &available, &total, &free);
    }
  }
  if (parts & 32) {
    MibIfTable table;
    GetIfTable2(table.receive());
  }
  if (parts & 64) {
    const CriticalErrorDialogsOff quiet;
    std::vector<wchar_t> names(16384);
    const DWORD written = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
    for (const wchar_t* name = names.data(); written != 0 && *name != L'\0';
         name += wcslen(name) + 1) {
      if (_wcsnicmp(name, L"PhysicalDrive", 13) != 0) {
        continue;
      }
      const UniqueHandle disk(CreateFileW((std::wstring(L"\\\\.\\") + name).c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
      DISK_PERFORMANCE answer{};
      DWORD returned = 0;
      if (disk) {
        DeviceIoControl(disk.get(), IOCTL_DISK_PERFORMANCE, nullptr, 0, &answer, sizeof(answer),
                        &returned, nullptr);
      }
    }
  }
  if (parts & 128) {
    SYSTEM_POWER_STATUS status{};
    GetSystemPowerStatus(&status);
    // The battery device class; each battery's driver controls come on top where there is one.
    static const GUID kBatteryClass = {
        0x72631e54, 0x78a4, 0x11d0, {0xbc, 0xf7, 0x00, 0xaa, 0x00, 0xb7, 0xb3, 0x2a}};
    const HDEVINFO devices = SetupDiGetClassDevsW(&kBatteryClass, nullptr, nullptr,
                                                  DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices != INVALID_HANDLE_VALUE) {
      SP_DEVICE_INTERFACE_DATA data{};
      data.cbSize = sizeof(data);
      SetupDiEnumDeviceInterfaces(devices, nullptr, &kBatteryClass, 0, &data);
      SetupDiDestroyDeviceInfoList(devices);
    }
  }
  return nullptr;
}

// getProcesses and getProcess: one process snapshot.
napi_value floor_process_list(napi_env, napi_callback_info) {
  floor_process_snapshot();
  return nullptr;
}

}  // namespace

NORVANE_FIXTURE_MODULE({"getHostInfo", floor_host}, {"getNetworkInfo", floor_network},
                       {"getCurrentNetwork", floor_current_network},
                       {"getProcessInfo", floor_process}, {"getCpuInfo", floor_cpu},
                       {"getMemoryInfo", floor_memory}, {"getDiskInfo", floor_disk},
                       {"getGpuInfo", floor_gpu}, {"monitorSample", floor_monitor_sample},
                       {"monitorProcesses", floor_process_list})
