#include "gpu/gpu_engine_counters_win.h"

#include <dxgi.h>

#include <cwchar>
#include <string>

#include "common/text.h"
#include "common/win_resources.h"
#include "gpu/com_win.h"

namespace norvane::gpu {
namespace {

constexpr PDH_STATUS kPdhMoreData = static_cast<PDH_STATUS>(0x800007D2);
// PDH_CSTATUS_VALID_DATA and PDH_CSTATUS_NEW_DATA: the two states of a value that can be used.
constexpr DWORD kValidData = 0;
constexpr DWORD kNewData = 1;
// The instance list can grow between the size query and the copy; a few tries are enough.
constexpr int kArrayCalls = 3;

struct RawItem {
  std::string instance;
  PDH_RAW_COUNTER value;
};

std::optional<std::vector<RawItem>> raw_items(PDH_HCOUNTER counter) {
  std::vector<uint64_t> buffer;  // 8-byte aligned, as the item array needs
  DWORD bytes = 0;
  DWORD count = 0;
  PDH_STATUS status = PdhGetRawCounterArrayW(counter, &bytes, &count, nullptr);
  for (int call = 0; call < kArrayCalls && status == kPdhMoreData; ++call) {
    buffer.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    status = PdhGetRawCounterArrayW(counter, &bytes, &count,
                                    reinterpret_cast<PDH_RAW_COUNTER_ITEM_W*>(buffer.data()));
  }
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<RawItem> items;
  const auto* array = reinterpret_cast<const PDH_RAW_COUNTER_ITEM_W*>(buffer.data());
  for (DWORD i = 0; i < count && !buffer.empty(); ++i) {
    const PDH_RAW_COUNTER_ITEM_W& item = array[i];
    if (item.szName == nullptr ||
        (item.RawValue.CStatus != kValidData && item.RawValue.CStatus != kNewData)) {
      continue;
    }
    items.push_back({utf16_to_utf8_replacing(std::u16string_view(
                         reinterpret_cast<const char16_t*>(item.szName), std::wcslen(item.szName))),
                     item.RawValue});
  }
  return items;
}

uint64_t non_negative(LONGLONG value) {
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

using CreateFactoryFn = HRESULT(WINAPI*)(REFIID riid, void** factory);

}  // namespace

std::optional<GpuCounterQuery> GpuCounterQuery::open() {
  win::PdhQuery query;
  if (PdhOpenQueryW(nullptr, 0, query.receive()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  PDH_HCOUNTER engines = nullptr;
  PDH_HCOUNTER memory = nullptr;
  if (PdhAddEnglishCounterW(query.get(), L"\\GPU Engine(*)\\Running Time", 0, &engines) !=
          ERROR_SUCCESS ||
      PdhAddEnglishCounterW(query.get(), L"\\GPU Adapter Memory(*)\\Dedicated Usage", 0, &memory) !=
          ERROR_SUCCESS) {
    return std::nullopt;
  }
  return GpuCounterQuery(std::move(query), engines, memory);
}

std::optional<GpuCounterReading> GpuCounterQuery::collect() const {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER ticks{};
  if (PdhCollectQueryData(query_.get()) != ERROR_SUCCESS ||
      !QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&ticks)) {
    return std::nullopt;
  }
  const auto engines = raw_items(engines_);
  const auto memory = raw_items(memory_);
  if (!engines || !memory) {
    return std::nullopt;
  }
  GpuCounterReading reading;
  reading.ticks = non_negative(ticks.QuadPart);
  reading.ticksPerSecond = non_negative(frequency.QuadPart);
  // Both are plain counts: the running time in 100 ns units, the usage in bytes.
  for (const RawItem& item : *engines) {
    reading.engines.push_back({item.instance, non_negative(item.value.FirstValue)});
  }
  for (const RawItem& item : *memory) {
    reading.memory.push_back({item.instance, non_negative(item.value.FirstValue)});
  }
  return reading;
}

std::vector<DxgiAdapter> read_dxgi_adapters() {
  std::vector<DxgiAdapter> list;
  // Declared first, so that it is released last: the COM objects below are code inside it.
  const win::Library dxgi(LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!dxgi) {
    return list;
  }
  const auto create = win::proc_address<CreateFactoryFn>(dxgi.get(), "CreateDXGIFactory1");
  ComPtr<IDXGIFactory1> factory;
  if (create == nullptr || FAILED(create(__uuidof(IDXGIFactory1), factory.receive_void()))) {
    return list;
  }
  for (UINT index = 0;; ++index) {
    ComPtr<IDXGIAdapter1> adapter;
    const HRESULT hr = factory->EnumAdapters1(index, adapter.receive());
    if (hr == DXGI_ERROR_NOT_FOUND || FAILED(hr)) {
      break;
    }
    DXGI_ADAPTER_DESC1 desc{};
    if (FAILED(adapter->GetDesc1(&desc))) {
      continue;
    }
    DxgiAdapter entry;
    entry.luid = static_cast<uint64_t>(static_cast<uint32_t>(desc.AdapterLuid.HighPart)) << 32 |
                 desc.AdapterLuid.LowPart;
    const size_t units = wcsnlen(desc.Description, sizeof(desc.Description) / sizeof(wchar_t));
    entry.name = utf16_to_utf8_replacing(
        std::u16string_view(reinterpret_cast<const char16_t*>(desc.Description), units));
    entry.dedicatedMemory = desc.DedicatedVideoMemory;
    entry.software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace norvane::gpu
