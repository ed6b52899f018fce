#include "gpu/gpu_engine_counters_win.h"

#include <dxgi.h>

#include <cwchar>
#include <string>

#include "common/pdh_raw_array_win.h"
#include "common/text.h"
#include "common/win_resources.h"
#include "gpu/com_win.h"

namespace norvane::gpu {
namespace {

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
  const auto engines = win::pdh_raw_items(engines_);
  const auto memory = win::pdh_raw_items(memory_);
  if (!engines || !memory) {
    return std::nullopt;
  }
  GpuCounterReading reading;
  reading.ticks = win::pdh_count(ticks.QuadPart);
  reading.ticksPerSecond = win::pdh_count(frequency.QuadPart);
  // Both are plain counts: the running time in 100 ns units, the usage in bytes.
  for (const win::PdhRawItem& item : *engines) {
    reading.engines.push_back({item.instance, win::pdh_count(item.value.FirstValue)});
  }
  for (const win::PdhRawItem& item : *memory) {
    reading.memory.push_back({item.instance, win::pdh_count(item.value.FirstValue)});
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
