// An idle process for the bench's scale rounds: it waits, without using the processor, until the
// process named by its one argument (the bench) has ended, so that none is left behind even when
// the bench is killed.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 2;
  }
  const auto parent = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, parent);
  if (process == nullptr) {
    return 1;
  }
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  return 0;
}
