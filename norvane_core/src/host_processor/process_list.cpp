#include "host_processor/process_list.h"

#include <string_view>

#include "common/little_endian.h"
#include "common/text.h"
#include "common/unicode_string.h"

namespace norvane {
namespace {

// Offsets of the fields read from one SYSTEM_PROCESS_INFORMATION entry on 64-bit Windows (the
// Windows SDK's winternl.h hides most of them among reserved bytes). Pointers and SIZE_T are 8
// bytes; the image name is a UNICODE_STRING (common/unicode_string.h).
namespace offset {
constexpr size_t kNextEntryOffset = 0x00;               // ULONG
constexpr size_t kNumberOfThreads = 0x04;               // ULONG
constexpr size_t kCreateTime = 0x20;                    // LARGE_INTEGER
constexpr size_t kUserTime = 0x28;                      // LARGE_INTEGER
constexpr size_t kKernelTime = 0x30;                    // LARGE_INTEGER
constexpr size_t kImageName = 0x38;                     // UNICODE_STRING
constexpr size_t kUniqueProcessId = 0x50;               // HANDLE
constexpr size_t kInheritedFromUniqueProcessId = 0x58;  // HANDLE
constexpr size_t kHandleCount = 0x60;                   // ULONG
constexpr size_t kPageFaultCount = 0x80;                // ULONG, then 4 bytes of padding
constexpr size_t kWorkingSetSize = 0x90;                // SIZE_T
constexpr size_t kPagefileUsage = 0xB8;                 // SIZE_T
constexpr size_t kReadOperationCount = 0xD0;            // LARGE_INTEGER
constexpr size_t kWriteOperationCount = 0xD8;           // LARGE_INTEGER
constexpr size_t kOtherOperationCount = 0xE0;           // LARGE_INTEGER
constexpr size_t kReadTransferCount = 0xE8;             // LARGE_INTEGER
constexpr size_t kWriteTransferCount = 0xF0;            // LARGE_INTEGER
constexpr size_t kOtherTransferCount = 0xF8;            // LARGE_INTEGER
}  // namespace offset
static_assert(offset::kOtherTransferCount + 8 <= kProcessListEntryBytes);

}  // namespace

std::vector<ProcessCounters> walk_process_list(const unsigned char* bytes, size_t size,
                                               uint64_t base_address) {
  std::vector<ProcessCounters> processes;
  size_t at = 0;
  while (size >= kProcessListEntryBytes && at <= size - kProcessListEntryBytes) {
    const unsigned char* entry = bytes + at;
    ProcessCounters p;
    p.pid = load32(entry + offset::kUniqueProcessId);  // identifiers fit 32 bits
    p.parent_pid = load32(entry + offset::kInheritedFromUniqueProcessId);
    // The name's units follow the entries in the answer; a name pointing elsewhere is not read.
    p.name = utf16_to_utf8_replacing(
        counted_string_units(bytes, size, base_address, at + offset::kImageName));
    p.create_time = load_signed64(entry + offset::kCreateTime);
    p.user_time = count_at(entry + offset::kUserTime);
    p.kernel_time = count_at(entry + offset::kKernelTime);
    p.working_set = load64(entry + offset::kWorkingSetSize);
    p.private_bytes = load64(entry + offset::kPagefileUsage);
    p.handles = load32(entry + offset::kHandleCount);
    p.threads = load32(entry + offset::kNumberOfThreads);
    p.read_transfer = count_at(entry + offset::kReadTransferCount);
    p.write_transfer = count_at(entry + offset::kWriteTransferCount);
    p.other_transfer = count_at(entry + offset::kOtherTransferCount);
    p.read_operations = count_at(entry + offset::kReadOperationCount);
    p.write_operations = count_at(entry + offset::kWriteOperationCount);
    p.other_operations = count_at(entry + offset::kOtherOperationCount);
    p.page_faults = load32(entry + offset::kPageFaultCount);
    processes.push_back(std::move(p));
    const uint32_t next = load32(entry + offset::kNextEntryOffset);
    if (next < kProcessListEntryBytes) {
      break;  // 0 on the last entry; less would read this entry's bytes again
    }
    at += next;
  }
  return processes;
}

}  // namespace norvane
