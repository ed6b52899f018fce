#include "common/nt_system_information_win.h"

#include "common/win_resources.h"

namespace norvane::win {
namespace {

NtSystemInformation resolve() {
  NtSystemInformation nt;
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");  // mapped into every process
  if (ntdll == nullptr) {
    return nt;
  }
  nt.query = proc_address<NtQuerySystemInformationFn>(ntdll, "NtQuerySystemInformation");
  nt.query_ex = proc_address<NtQuerySystemInformationExFn>(ntdll, "NtQuerySystemInformationEx");
  nt.query_process = proc_address<NtQueryInformationProcessFn>(ntdll, "NtQueryInformationProcess");
  return nt;
}

}  // namespace

const NtSystemInformation& nt_system_information() {
  static const NtSystemInformation nt = resolve();
  return nt;
}

}  // namespace norvane::win
