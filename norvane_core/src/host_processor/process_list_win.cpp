#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/debug_win.h"
#include "common/nt_system_information_win.h"
#include "common/wine_win.h"
#include "host_processor/cpu_readers.h"
#include "host_processor/process_list.h"

namespace norvane {

ProcessList read_process_list() {
  ProcessList list;
  const win::NtSystemInformation& nt = win::nt_system_information();
  if (nt.query == nullptr) {
    win::debug_fallback("process list", "NtQuerySystemInformation not found in ntdll");
    return list;
  }
  // Wine lists the transfer and operation counts and the page faults but leaves them 0 for
  // every process: no figure, not a zero.
  list.io_given = !win::running_under_wine();
  list.page_faults_given = list.io_given;
  // The list grows while processes start: a few tries, each with room for what the system asked
  // for the last time and some more.
  constexpr int kTries = 6;
  std::vector<unsigned char> buffer(256 * 1024);
  win::NtStatus status = win::kStatusInfoLengthMismatch;
  for (int attempt = 0; attempt < kTries && status == win::kStatusInfoLengthMismatch; ++attempt) {
    ULONG needed = 0;
    status = nt.query(win::kSystemProcessInformation, buffer.data(),
                      static_cast<ULONG>(buffer.size()), &needed);
    if (status == win::kStatusInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, size_t{needed} + 64 * 1024));
    }
  }
  if (status < 0) {
    win::debug_fallback("process list", "NtQuerySystemInformation(SystemProcessInformation)",
                        static_cast<uint32_t>(status));
    return list;
  }
  list.read = true;
  list.logical_processors = read_processors_in_all_groups();
  list.processes =
      walk_process_list(buffer.data(), buffer.size(), reinterpret_cast<uintptr_t>(buffer.data()));
  return list;
}

}  // namespace norvane
