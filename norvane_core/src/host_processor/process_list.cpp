#include "host_processor/process_list.h"

#include <string_view>

#include "common/little_endian.h"
#include "common/text.h"

namespace norvane {
namespace {

// Offsets of the fields read from one SYSTEM_PROCESS_INFORMATION entry on 64-bit Windows (the
// Windows SDK's winternl.h hides most of them among reserved bytes). Pointers and SIZE_T are 8
// bytes; the UNICODE_STRING of the image name is a length in bytes, a maximum length, 4 bytes of
// padding and the buffer's address.
namespace offset {
constexpr size_t kNextEntryOffset = 0x00;               // ULONG
constexpr size_t kNumberOfThreads = 0x04;               // ULONG
constexpr size_t kCreateTime = 0x20;                    // LARGE_INTEGER
constexpr size_t kUserTime = 0x28;                      // LARGE_INTEGER
constexpr size_t kKernelTime = 0x30;                    // LARGE_INTEGER
constexpr size_t kImageNameLength = 0x38;               // USHORT, bytes without a terminator
constexpr size_t kImageNameBuffer = 0x40;               // PWSTR
constexpr size_t kUniqueProcessId = 0x50;               // HANDLE
constexpr size_t kInheritedFromUniqueProcessId = 0x58;  // HANDLE
constexpr size_t kHandleCount = 0x60;                   // ULONG
constexpr size_t kWorkingSetSize = 0x90;                // SIZE_T
constexpr size_t kPagefileUsage = 0xB8;                 // SIZE_T
constexpr size_t kReadTransferCount = 0xE8;             // LARGE_INTEGER
constexpr size_t kWriteTransferCount = 0xF0;            // LARGE_INTEGER
}  // namespace offset
static_assert(offset::kWriteTransferCount + 8 <= kProcessListEntryBytes);

// The image name's units, when they lie inside the answer (they follow the entries there); a name
// pointing elsewhere is not read.
std::u16string name_units(const unsigned char* bytes, size_t size, uint64_t base_address,
                          const unsigned char* entry) {
  const uint64_t address = load64(entry + offset::kImageNameBuffer);
  const size_t length = load16(entry + offset::kImageNameLength) & ~size_t{1};
  if (address == 0 || length == 0 || address < base_address || address - base_address > size ||
      size - (address - base_address) < length) {
    return {};
  }
  const unsigned char* first = bytes + (address - base_address);
  std::u16string units(length / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(load16(first + 2 * i));
  }
  return units;
}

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
    p.name = utf16_to_utf8_replacing(name_units(bytes, size, base_address, entry));
    p.create_time = load_signed64(entry + offset::kCreateTime);
    p.user_time = count_at(entry + offset::kUserTime);
    p.kernel_time = count_at(entry + offset::kKernelTime);
    p.working_set = load64(entry + offset::kWorkingSetSize);
    p.private_bytes = load64(entry + offset::kPagefileUsage);
    p.handles = load32(entry + offset::kHandleCount);
    p.threads = load32(entry + offset::kNumberOfThreads);
    p.read_transfer = count_at(entry + offset::kReadTransferCount);
    p.write_transfer = count_at(entry + offset::kWriteTransferCount);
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
