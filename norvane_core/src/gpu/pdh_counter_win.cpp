#include "gpu/pdh_counter.h"

#include "common/pdh_win.h"
#include "common/text.h"
#include "gpu/gpu_compute.h"

namespace norvane::gpu {
namespace {

Failure pdh_failure(PdhStep step, PDH_STATUS status) {
  return Failure{pdh_failure_message(step, static_cast<int32_t>(status))};
}

}  // namespace

Outcome<uint64_t> read_pdh_counter(std::string path) {
  win::PdhQuery query;
  PDH_STATUS status = PdhOpenQueryW(nullptr, 0, query.receive());
  if (status != ERROR_SUCCESS) {
    return pdh_failure(PdhStep::OpenQuery, status);
  }
  // c_str() gives the terminating NUL that PDH expects.
  const std::u16string wide_path = utf8_to_utf16(path);
  PDH_HCOUNTER counter = nullptr;
  // PdhAddCounterW, not the English variant: counter names in the system's display language.
  status =
      PdhAddCounterW(query.get(), reinterpret_cast<const wchar_t*>(wide_path.c_str()), 0, &counter);
  if (status != ERROR_SUCCESS) {
    return pdh_failure(PdhStep::AddCounter, status);
  }
  // One collection only: rate counters then have no valid value yet, and the reading fails.
  status = PdhCollectQueryData(query.get());
  if (status != ERROR_SUCCESS) {
    return pdh_failure(PdhStep::CollectQueryData, status);
  }
  PDH_FMT_COUNTERVALUE value{};
  status = PdhGetFormattedCounterValue(counter, win::kPdhFmtDouble, nullptr, &value);
  if (status != ERROR_SUCCESS) {
    return pdh_failure(PdhStep::GetFormattedValue, status);
  }
  const double reading = value.doubleValue;
  status = PdhCloseQuery(query.release());
  if (status != ERROR_SUCCESS) {
    return pdh_failure(PdhStep::CloseQuery, status);
  }
  return pdh_value_to_u64(reading);
}

}  // namespace norvane::gpu
