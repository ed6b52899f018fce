#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/debug_win.h"
#include "common/nt_system_information_win.h"
#include "common/text.h"
#include "common/win_resources.h"
#include "host_processor/process_detail.h"

namespace norvane {
namespace {

constexpr win::NtStatus kStatusBufferOverflow = static_cast<win::NtStatus>(0x80000005L);

std::string utf8_of(const wchar_t* units, size_t count) {
  return utf16_to_utf8_replacing(
      std::u16string_view(reinterpret_cast<const char16_t*>(units), count));
}

// The command line as the system answers for it (Windows 8.1 and later: needs only the limited
// query right). Empty when the system refuses the class.
std::optional<std::string> command_line_by_query(HANDLE process) {
  const win::NtSystemInformation& nt = win::nt_system_information();
  if (nt.query_process == nullptr) {
    win::debug_fallback("process command line", "NtQueryInformationProcess not found in ntdll");
    return std::nullopt;
  }
  std::vector<unsigned char> buffer(4096);
  win::NtStatus status = win::kStatusInfoLengthMismatch;
  // A command line is at most 32767 units: two tries are enough, a third for a race with nothing.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ULONG needed = 0;
    status = nt.query_process(process, win::kProcessCommandLineInformation, buffer.data(),
                              static_cast<ULONG>(buffer.size()), &needed);
    const bool short_buffer = status == win::kStatusInfoLengthMismatch ||
                              status == win::kStatusBufferTooSmall ||
                              status == kStatusBufferOverflow;
    if (!short_buffer) {
      break;
    }
    buffer.resize(std::max<size_t>(buffer.size() * 2, size_t{needed}));
  }
  if (status < 0) {
    win::debug_fallback("process command line",
                        "NtQueryInformationProcess(ProcessCommandLineInformation)",
                        static_cast<uint32_t>(status));
    return std::nullopt;
  }
  const std::optional<std::u16string> units = command_line_of_answer(
      buffer.data(), buffer.size(), reinterpret_cast<uintptr_t>(buffer.data()));
  if (!units) {
    return std::nullopt;
  }
  return utf16_to_utf8_replacing(*units);
}

bool read_remote(HANDLE process, uint64_t address, void* into, size_t size) {
  SIZE_T got = 0;
  return address != 0 &&
         ReadProcessMemory(process, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)),
                           into, size, &got) != FALSE &&
         got == size;
}

// The command line from the process's own memory (PEB, then its parameters), for systems that
// refuse the query: it needs the rights to query and to read the process's memory.
std::optional<std::string> command_line_from_peb(uint32_t pid) {
  const win::NtSystemInformation& nt = win::nt_system_information();
  win::UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!process || nt.query_process == nullptr) {
    win::debug_fallback("process command line", "OpenProcess(PROCESS_VM_READ)", GetLastError());
    return std::nullopt;
  }
  unsigned char basic[kBasicInformationBytes] = {};
  ULONG needed = 0;
  const win::NtStatus status =
      nt.query_process(process.get(), win::kProcessBasicInformation, basic, sizeof(basic), &needed);
  if (status < 0) {
    win::debug_fallback("process command line",
                        "NtQueryInformationProcess(ProcessBasicInformation)",
                        static_cast<uint32_t>(status));
    return std::nullopt;
  }
  unsigned char peb[kPebBytesRead] = {};
  unsigned char parameters[kParametersBytesRead] = {};
  if (!read_remote(process.get(), peb_address_of(basic), peb, sizeof(peb)) ||
      !read_remote(process.get(), parameters_address_of(peb), parameters, sizeof(parameters))) {
    win::debug_fallback("process command line", "ReadProcessMemory", GetLastError());
    return std::nullopt;
  }
  const RemoteText text = command_line_in_parameters(parameters);
  std::vector<wchar_t> units(text.length / 2);
  if (text.length > 0 && !read_remote(process.get(), text.address, units.data(), text.length)) {
    win::debug_fallback("process command line", "ReadProcessMemory", GetLastError());
    return std::nullopt;
  }
  return utf8_of(units.data(), units.size());
}

std::optional<std::string> executable_path(HANDLE process) {
  std::vector<wchar_t> path(32768);  // the longest path Windows gives
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
    win::debug_fallback("process executable path", "QueryFullProcessImageNameW", GetLastError());
    return std::nullopt;
  }
  return utf8_of(path.data(), length);
}

// The token's user and the account's name and domain.
void read_owner(HANDLE process, OpenedProcess& out) {
  win::UniqueHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.receive())) {
    win::debug_fallback("process owner", "OpenProcessToken", GetLastError());
    return;
  }
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) {
    win::debug_fallback("process owner", "GetTokenInformation(TokenUser)", GetLastError());
    return;
  }
  // TOKEN_USER holds pointers: the buffer is aligned for them.
  std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    win::debug_fallback("process owner", "GetTokenInformation(TokenUser)", GetLastError());
    return;
  }
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  DWORD name_length = 0;
  DWORD domain_length = 0;
  SID_NAME_USE use;
  LookupAccountSidW(nullptr, sid, nullptr, &name_length, nullptr, &domain_length, &use);
  if (name_length == 0) {
    win::debug_fallback("process owner", "LookupAccountSidW", GetLastError());
    return;
  }
  std::vector<wchar_t> name(name_length);
  std::vector<wchar_t> domain(domain_length + 1);
  if (!LookupAccountSidW(nullptr, sid, name.data(), &name_length, domain.data(), &domain_length,
                         &use)) {
    win::debug_fallback("process owner", "LookupAccountSidW", GetLastError());
    return;
  }
  // On success the lengths count the units without the terminator.
  out.user = utf8_of(name.data(), name_length);
  out.domain = utf8_of(domain.data(), domain_length);
}

}  // namespace

OpenedProcess read_opened_process(uint32_t pid) {
  OpenedProcess out;
  win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    out.open_error = GetLastError();
    win::debug_fallback("process detail", "OpenProcess", out.open_error);
    return out;
  }
  out.opened = true;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
    out.create_time =
        static_cast<int64_t>((uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime);
  } else {
    win::debug_fallback("process detail", "GetProcessTimes", GetLastError());
  }
  out.command_line = command_line_by_query(process.get());
  if (!out.command_line) {
    out.command_line = command_line_from_peb(pid);
  }
  out.executable_path = executable_path(process.get());
  read_owner(process.get(), out);
  if (const DWORD priority = GetPriorityClass(process.get()); priority != 0) {
    out.priority_class = priority;
  } else {
    win::debug_fallback("process priority", "GetPriorityClass", GetLastError());
  }
  return out;
}

}  // namespace norvane
