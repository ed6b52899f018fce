#include "common/pdh_raw_array_win.h"

#include <cwchar>

#include "common/text.h"

namespace norvane::win {
namespace {

constexpr PDH_STATUS kPdhMoreData = static_cast<PDH_STATUS>(0x800007D2);
// PDH_CSTATUS_VALID_DATA and PDH_CSTATUS_NEW_DATA: the two states of a value that can be used.
constexpr DWORD kValidData = 0;
constexpr DWORD kNewData = 1;
// The instance list can grow between the size query and the copy; a few tries are enough.
constexpr int kArrayCalls = 3;

}  // namespace

std::optional<std::vector<PdhRawItem>> pdh_raw_items(PDH_HCOUNTER counter) {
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
  std::vector<PdhRawItem> items;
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

}  // namespace norvane::win
