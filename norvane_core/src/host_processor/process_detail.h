#pragma once
// One process's detail, read on request by opening that process (a handle per process, so it is
// never part of every sample): its command line, executable, owner and priority class. The
// readers (process_detail_readers_win.cpp) ask the system; the rules that read its answers'
// bytes and name its values are pure functions here, tested natively on answers as Windows
// documents them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace norvane {

// What opening one process gave. Every text is UTF-8; an empty optional is a figure the system
// did not give.
struct OpenedProcess {
  bool opened = false;
  uint32_t open_error = 0;  // GetLastError's code when it could not be opened
  std::optional<std::string> command_line;
  std::optional<std::string> executable_path;
  std::optional<std::string> user;
  std::optional<std::string> domain;
  std::optional<uint32_t> priority_class;  // GetPriorityClass's value
  // When the opened process started (100 ns units since 1601), by which it is told from an
  // earlier holder of its pid.
  std::optional<int64_t> create_time;
};

// Whether what opening pid gave belongs to the process a snapshot listed under that pid with
// `listed_create_time`: a pid freed and taken again between the snapshot and the opening gives
// another start time. Where either time is unknown, it is taken as the same.
bool opened_is_listed(const OpenedProcess& opened, std::optional<int64_t> listed_create_time);

// The command line in an answer to NtQueryInformationProcess(ProcessCommandLineInformation): a
// UNICODE_STRING at its start whose units follow it in the same answer, written at
// `base_address`. Empty when the string does not lie whole inside the answer.
std::optional<std::u16string> command_line_of_answer(const unsigned char* bytes, size_t size,
                                                     uint64_t base_address);

// Reading the command line from the process's own memory, where the system refuses the query
// above (before Windows 8.1): the PEB names the process parameters, which hold the command line
// as a UNICODE_STRING. The offsets are 64-bit Windows's.
constexpr size_t kBasicInformationBytes = 0x30;  // PROCESS_BASIC_INFORMATION
constexpr size_t kPebBytesRead = 0x28;           // up to and with ProcessParameters
constexpr size_t kParametersBytesRead = 0x80;    // up to and with CommandLine
// The PEB's address in an answer to ProcessBasicInformation.
uint64_t peb_address_of(const unsigned char* basic_information);
// The process parameters' address in the first kPebBytesRead bytes of the PEB.
uint64_t parameters_address_of(const unsigned char* peb);
// Where the command line lies in the process's memory, from the first kParametersBytesRead bytes
// of its parameters.
struct RemoteText {
  uint64_t address = 0;
  size_t length = 0;  // bytes, even
};
RemoteText command_line_in_parameters(const unsigned char* parameters);

// GetPriorityClass's value by the names the package gives them ("idle", "belowNormal",
// "normal", "aboveNormal", "high", "realtime"); empty for a value that is none of these.
std::optional<std::string> priority_class_name(uint32_t value);

// Opens process `pid` with the least access that reads its detail and reads it. Windows only
// (process_detail_readers_win.cpp).
OpenedProcess read_opened_process(uint32_t pid);

}  // namespace norvane
