#include "gpu/gpu_process_reader_win.h"

#include <algorithm>

#include "common/debug_win.h"
#include "common/pdh_raw_array_win.h"
#include "common/pdh_win.h"
#include "gpu/gpu_engine_counters_win.h"

namespace norvane::gpu {
namespace {

std::vector<CounterInstanceValue> counts_of(const std::vector<win::PdhRawItem>& items) {
  std::vector<CounterInstanceValue> list;
  list.reserve(items.size());
  for (const win::PdhRawItem& item : items) {
    list.push_back({item.instance, win::pdh_count(item.value.FirstValue)});
  }
  return list;
}

}  // namespace

struct GpuProcessReader::Open {
  win::PdhQuery query;
  PDH_HCOUNTER engines = nullptr;    // owned by the query
  PDH_HCOUNTER dedicated = nullptr;  // owned by the query; null where not given
  PDH_HCOUNTER shared = nullptr;     // owned by the query; null where not given
  std::vector<DxgiAdapter> adapters;
  std::optional<GpuProcessCounterReading> previous;
};

GpuProcessReader::GpuProcessReader() {
  auto open = std::make_unique<Open>();
  if (const PDH_STATUS status = PdhOpenQueryW(nullptr, 0, open->query.receive());
      status != ERROR_SUCCESS) {
    win::debug_fallback("gpu processes", "PdhOpenQueryW", static_cast<uint32_t>(status));
    return;
  }
  if (const PDH_STATUS status = PdhAddEnglishCounterW(
          open->query.get(), L"\\GPU Engine(*)\\Running Time", 0, &open->engines);
      status != ERROR_SUCCESS) {
    win::debug_fallback("gpu processes", "PdhAddEnglishCounterW GPU Engine",
                        static_cast<uint32_t>(status));
    return;
  }
  if (PdhAddEnglishCounterW(open->query.get(), L"\\GPU Process Memory(*)\\Dedicated Usage", 0,
                            &open->dedicated) != ERROR_SUCCESS) {
    open->dedicated = nullptr;
  }
  if (PdhAddEnglishCounterW(open->query.get(), L"\\GPU Process Memory(*)\\Shared Usage", 0,
                            &open->shared) != ERROR_SUCCESS) {
    open->shared = nullptr;
  }
  open->adapters = read_dxgi_adapters();
  if (std::none_of(open->adapters.begin(), open->adapters.end(),
                   [](const DxgiAdapter& a) { return !a.software; })) {
    win::debug_fallback("gpu processes", "DXGI names no hardware adapter");
    return;
  }
  open_ = std::move(open);
}

GpuProcessReader::~GpuProcessReader() = default;

std::optional<std::vector<GpuProcessReading>> GpuProcessReader::read() {
  if (!open_) {
    return std::nullopt;
  }
  LARGE_INTEGER frequency{};
  LARGE_INTEGER ticks{};
  if (PdhCollectQueryData(open_->query.get()) != ERROR_SUCCESS ||
      !QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&ticks)) {
    return std::nullopt;
  }
  const auto engines = win::pdh_raw_items(open_->engines);
  if (!engines) {
    return std::nullopt;
  }
  GpuProcessCounterReading now;
  now.ticks = win::pdh_count(ticks.QuadPart);
  now.ticksPerSecond = win::pdh_count(frequency.QuadPart);
  now.engines = counts_of(*engines);
  // A memory counter that has no array this time leaves its figures absent, not the engines'.
  if (open_->dedicated != nullptr) {
    if (const auto items = win::pdh_raw_items(open_->dedicated)) {
      now.dedicated = counts_of(*items);
    }
  }
  if (open_->shared != nullptr) {
    if (const auto items = win::pdh_raw_items(open_->shared)) {
      now.shared = counts_of(*items);
    }
  }
  std::vector<GpuProcessReading> list =
      gpu_process_readings(open_->adapters, open_->previous ? &*open_->previous : nullptr, now);
  open_->previous = std::move(now);
  return list;
}

}  // namespace norvane::gpu
