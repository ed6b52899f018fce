// What one more thread costs in resident memory on this system, with none of norvane's code:
// starts THREADS threads (default 40) that wait, and prints the working set they added, in KB
// per thread, to the file named by its first argument. The Promise API's memory figures are
// read against it: its calls run on threads of the extension's own.
//   bench_thread_rss.exe OUT [THREADS]
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

DWORD WINAPI wait_for_end(void* event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

SIZE_T working_set() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)) != FALSE
             ? counters.WorkingSetSize
             : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 2;
  }
  const long count = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 40;
  const HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (end == nullptr || count <= 0) {
    return 1;
  }
  const SIZE_T before = working_set();
  std::vector<HANDLE> threads;
  for (long i = 0; i < count; ++i) {
    const HANDLE thread = CreateThread(nullptr, 0, wait_for_end, end, 0, nullptr);
    if (thread != nullptr) {
      threads.push_back(thread);
    }
  }
  // Until every thread has run its first instructions.
  Sleep(500);
  const SIZE_T after = working_set();
  SetEvent(end);
  for (const HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CloseHandle(end);
  FILE* out = _wfopen(argv[1], L"w");
  if (out == nullptr || threads.empty()) {
    return 1;
  }
  std::fprintf(out, "%.1f\n",
               (static_cast<double>(after) - static_cast<double>(before)) / 1024.0 /
                   static_cast<double>(threads.size()));
  std::fclose(out);
  return 0;
}
