#include "host_processor/cpu_state_win.h"

#include <cstring>

#include "common/debug_win.h"
#include "common/wine_win.h"
#include "host_processor/cpu_readers.h"

namespace norvane {
namespace {

// Added with PdhAddEnglishCounterW so that the path works whatever the system's language.
constexpr wchar_t kIdleTimeCounter[] = L"\\Processor(_Total)\\% Idle Time";

// PDH_CSTATUS_VALID_DATA and PDH_CSTATUS_NEW_DATA; any other status carries no usable value.
constexpr DWORD kCounterValidData = 0x00000000;
constexpr DWORD kCounterNewData = 0x00000001;

std::optional<double> read_counter_double(PDH_HCOUNTER counter) {
  PDH_FMT_COUNTERVALUE value;
  std::memset(&value, 0, sizeof(value));
  DWORD type = 0;
  const PDH_STATUS status = PdhGetFormattedCounterValue(counter, win::kPdhFmtDouble, &type, &value);
  if (status != ERROR_SUCCESS) {
    win::debug_fallback("CPU load", "PdhGetFormattedCounterValue", static_cast<uint32_t>(status));
    return std::nullopt;
  }
  if (value.CStatus != kCounterValidData && value.CStatus != kCounterNewData) {
    win::debug_fallback("CPU load", "the idle-time counter's value status", value.CStatus);
    return std::nullopt;
  }
  return value.doubleValue;
}

// Lets PDH pick up performance objects registered since it built its list, so that a counter
// that failed to add may be found on the next attempt. Wine has this entry point only as a stub
// that ends the process, so it is never called there.
void refresh_pdh_object_list() {
  if (win::running_under_wine()) {
    return;
  }
  DWORD length = 0;
  // With no buffer the call only reports the size it needs; the refresh happens either way.
  PdhEnumObjectsA(nullptr, nullptr, nullptr, &length, win::kPerfDetailNovice, TRUE);
}

}  // namespace

std::vector<CpuEntry> read_cpu_entries(CpuClocks clocks) {
  const uint32_t count = read_logical_processor_count();
  const CpuidBrand cpuid = read_cpuid_brand();
  const std::string brand = brand_text(cpuid.highest_extended_leaf, cpuid.registers);
  const std::vector<uint64_t> mhz = entry_frequencies_mhz(
      clocks == CpuClocks::Read ? read_current_mhz(count) : std::nullopt, count);
  std::vector<CpuEntry> entries(count);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].brand = brand;
    entries[i].frequency_mhz = mhz[i];
  }
  return entries;
}

CpuState::~CpuState() {
  remove_idle_counter();
  query_.reset();
}

void CpuState::open_query() {
  const PDH_STATUS status = PdhOpenQueryA(nullptr, 0, query_.receive());
  if (status != ERROR_SUCCESS) {
    win::debug_fallback("CPU load", "PdhOpenQueryA", static_cast<uint32_t>(status));
    query_.reset();
  }
}

void CpuState::add_idle_counter() {
  if (!query_) {
    return;
  }
  PDH_HCOUNTER counter = nullptr;
  const PDH_STATUS status = PdhAddEnglishCounterW(query_.get(), kIdleTimeCounter, 0, &counter);
  if (status == ERROR_SUCCESS) {
    idle_counter_ = counter;
  } else {
    win::debug_fallback("CPU load", "PdhAddEnglishCounterW(\\Processor(_Total)\\% Idle Time)",
                        static_cast<uint32_t>(status));
  }
}

void CpuState::remove_idle_counter() {
  if (idle_counter_ != nullptr) {
    PdhRemoveCounter(idle_counter_);
    idle_counter_ = nullptr;
  }
}

void CpuState::reopen_query() {
  refresh_pdh_object_list();
  remove_idle_counter();
  open_query();  // closes the previous query first
  add_idle_counter();
}

void CpuState::refresh(CpuClocks clocks) {
  bool frequencies_fresh = false;
  if (!refreshed_) {
    refreshed_ = true;
    open_query();
    add_idle_counter();
    if (query_) {
      entries_ = read_cpu_entries(clocks);
      frequencies_fresh = true;
    }
  } else if (query_ && idle_counter_ == nullptr) {
    reopen_query();
  }

  // The counter and the system times are read back to back so that both describe one window.
  LoadSample sample;
  sample.counter_present = idle_counter_ != nullptr;
  if (query_) {
    PdhCollectQueryData(query_.get());
  }
  if (idle_counter_ != nullptr) {
    sample.idle_percent = read_counter_double(idle_counter_);
  }
  sample.times = read_system_times();
  global_usage_ = next_global_usage(global_usage_, sample, previous_times_);
  previous_times_ = sample.times;

  if (clocks == CpuClocks::Read && !frequencies_fresh && !entries_.empty()) {
    const auto count = static_cast<uint32_t>(entries_.size());
    const std::vector<uint64_t> mhz = entry_frequencies_mhz(read_current_mhz(count), count);
    for (size_t i = 0; i < entries_.size(); ++i) {
      entries_[i].frequency_mhz = mhz[i];
    }
  }
}

}  // namespace norvane
