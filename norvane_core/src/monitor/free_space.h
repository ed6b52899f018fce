#pragma once
// The space of a volume from GetDiskFreeSpaceExW's three outputs. The call writes three unsigned
// 64-bit figures of the same kind, so a mix-up of two of them compiles, and under Wine (where the
// free and available bytes are one figure) runs unnoticed: the mapping is named here, once, and
// tested natively.
#include <cstdint>

namespace norvane::monitor {

struct SpaceFigures {
  uint64_t total = 0;
  uint64_t free = 0;       // all free bytes of the volume
  uint64_t available = 0;  // free bytes the calling user may use (quotas applied)
};

// The outputs in the order of the call's parameters: lpFreeBytesAvailableToCaller,
// lpTotalNumberOfBytes, lpTotalNumberOfFreeBytes.
struct FreeSpaceOutputs {
  uint64_t available_to_caller = 0;
  uint64_t total = 0;
  uint64_t total_free = 0;
};

SpaceFigures space_figures(const FreeSpaceOutputs& outputs);

}  // namespace norvane::monitor
