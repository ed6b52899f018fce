#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_processor/process_list.h"

namespace norvane {
namespace {

// Answers to SystemProcessInformation built byte by byte at the offsets of 64-bit Windows's
// SYSTEM_PROCESS_INFORMATION, as the system writes them: entries first, each followed by its
// threads' records (80 bytes each), and the image names after the last entry. The builder knows
// nothing of the walk's own declarations, so that a wrong offset there shows here. An answer
// recorded on Windows (its bytes, and the address the system wrote them at) goes through
// walk_process_list the same way.
constexpr uint64_t kBase = 0x0000'01a2'3b40'0000;  // where the answer lay when it was written
constexpr size_t kEntry = 0x100;
constexpr size_t kThreadRecord = 0x50;

struct Row {
  uint64_t pid = 0;
  uint64_t parent = 0;
  std::u16string name;
  int64_t create = 0, user = 0, kernel = 0;
  uint64_t working_set = 0, pagefile = 0;
  uint32_t handles = 0, threads = 0;
  int64_t read = 0, written = 0, other = 0;
  int64_t read_ops = 0, write_ops = 0, other_ops = 0;
  uint32_t page_faults = 0;
};

void put(std::vector<unsigned char>& bytes, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

std::vector<unsigned char> answer(const std::vector<Row>& rows) {
  size_t names_at = 0;
  for (const Row& r : rows) {
    names_at += kEntry + r.threads * kThreadRecord;
  }
  size_t size = names_at;
  for (const Row& r : rows) {
    size += (r.name.size() + 1) * 2;
  }
  std::vector<unsigned char> bytes(size, 0xCD);  // what the system leaves between fields
  size_t at = 0;
  size_t name_at = names_at;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const size_t length = kEntry + r.threads * kThreadRecord;
    put(bytes, at + 0x00, i + 1 == rows.size() ? 0 : length, 4);     // NextEntryOffset
    put(bytes, at + 0x04, r.threads, 4);                             // NumberOfThreads
    put(bytes, at + 0x20, static_cast<uint64_t>(r.create), 8);       // CreateTime
    put(bytes, at + 0x28, static_cast<uint64_t>(r.user), 8);         // UserTime
    put(bytes, at + 0x30, static_cast<uint64_t>(r.kernel), 8);       // KernelTime
    put(bytes, at + 0x38, r.name.size() * 2, 2);                     // ImageName.Length
    put(bytes, at + 0x3A, (r.name.size() + 1) * 2, 2);               // ImageName.MaximumLength
    put(bytes, at + 0x40, r.name.empty() ? 0 : kBase + name_at, 8);  // ImageName.Buffer
    put(bytes, at + 0x50, r.pid, 8);                                 // UniqueProcessId
    put(bytes, at + 0x58, r.parent, 8);                              // InheritedFromUniqueProcessId
    put(bytes, at + 0x60, r.handles, 4);                             // HandleCount
    put(bytes, at + 0x80, r.page_faults, 4);                         // PageFaultCount
    put(bytes, at + 0x90, r.working_set, 8);                         // WorkingSetSize
    put(bytes, at + 0xB8, r.pagefile, 8);                            // PagefileUsage
    put(bytes, at + 0xE8, static_cast<uint64_t>(r.read), 8);         // ReadTransferCount
    put(bytes, at + 0xF0, static_cast<uint64_t>(r.written), 8);      // WriteTransferCount
    put(bytes, at + 0xF8, static_cast<uint64_t>(r.other), 8);        // OtherTransferCount
    put(bytes, at + 0xD0, static_cast<uint64_t>(r.read_ops), 8);     // ReadOperationCount
    put(bytes, at + 0xD8, static_cast<uint64_t>(r.write_ops), 8);    // WriteOperationCount
    put(bytes, at + 0xE0, static_cast<uint64_t>(r.other_ops), 8);    // OtherOperationCount
    for (size_t k = 0; k < r.name.size(); ++k) {
      put(bytes, name_at + 2 * k, r.name[k], 2);
    }
    put(bytes, name_at + 2 * r.name.size(), 0, 2);
    name_at += (r.name.size() + 1) * 2;
    at += length;
  }
  return bytes;
}

std::vector<ProcessCounters> walk(const std::vector<unsigned char>& bytes) {
  return walk_process_list(bytes.data(), bytes.size(), kBase);
}

std::vector<uint32_t> pids_of(const std::vector<ProcessCounters>& processes) {
  std::vector<uint32_t> pids;
  for (const ProcessCounters& p : processes) {
    pids.push_back(p.pid);
  }
  return pids;
}

TEST(ProcessListWalk, EveryFigureOfEveryEntryInTheSystemsOrder) {
  Row idle;  // the idle process: no name, no parent
  idle.kernel = 123'456'789;
  idle.threads = 2;
  Row node;
  node.pid = 4120;
  node.parent = 988;
  node.name = u"node.exe";
  node.create = 133'500'000'000'000'000;
  node.user = 15'000'000;
  node.kernel = 2'500'000;
  node.working_set = 48ull << 20;
  node.pagefile = 31ull << 20;
  node.handles = 212;
  node.threads = 11;
  node.read = 7'000'000'000;
  node.written = 5;
  node.other = 6'000'000'001;
  node.read_ops = 1'000'003;
  node.write_ops = 77;
  node.other_ops = 4'000'000'000'000;
  node.page_faults = 0xFFFF'FFFEu;  // near the wrap of the system's 32-bit count
  Row wide;  // a name beyond ASCII and a pid with its upper half set (identifiers fit 32 bits)
  wide.pid = 0xFFFF'FFFF'0000'0010;
  wide.name = u"\u00e9t\u00e9 \U0001F600.exe";
  wide.threads = 1;

  const std::vector<ProcessCounters> got = walk(answer({idle, node, wide}));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].pid, 0u);
  EXPECT_EQ(got[0].name, "");
  EXPECT_EQ(got[0].kernel_time, 123'456'789u);
  EXPECT_EQ(got[0].threads, 2u);
  const ProcessCounters& n = got[1];
  EXPECT_EQ(n.pid, 4120u);
  EXPECT_EQ(n.parent_pid, 988u);
  EXPECT_EQ(n.name, "node.exe");
  EXPECT_EQ(n.create_time, 133'500'000'000'000'000);
  EXPECT_EQ(n.user_time, 15'000'000u);
  EXPECT_EQ(n.kernel_time, 2'500'000u);
  EXPECT_EQ(n.working_set, 48ull << 20);
  EXPECT_EQ(n.private_bytes, 31ull << 20);
  EXPECT_EQ(n.handles, 212u);
  EXPECT_EQ(n.threads, 11u);
  EXPECT_EQ(n.read_transfer, 7'000'000'000u);
  EXPECT_EQ(n.write_transfer, 5u);
  EXPECT_EQ(n.other_transfer, 6'000'000'001u);
  EXPECT_EQ(n.read_operations, 1'000'003u);
  EXPECT_EQ(n.write_operations, 77u);
  EXPECT_EQ(n.other_operations, 4'000'000'000'000u);
  EXPECT_EQ(n.page_faults, 0xFFFF'FFFEu);
  // The padding after the page faults (0xCD here) is not part of the count.
  EXPECT_EQ(got[2].page_faults, 0u);
  EXPECT_EQ(got[2].pid, 0x10u);
  EXPECT_EQ(got[2].name, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.exe");
}

// A malformed or truncated answer ends the walk with the entries before the fault, and never
// reads outside its bytes (the ASan build checks that too: each answer is exactly its size).
TEST(ProcessListWalk, MalformedAnswersEndTheWalkInsideTheBytes) {
  Row a;
  a.pid = 8;
  a.name = u"a.exe";
  a.threads = 1;
  Row b = a;
  b.pid = 12;
  b.name = u"b.exe";
  const std::vector<unsigned char> whole = answer({a, b});
  const size_t second = kEntry + kThreadRecord;

  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    std::vector<uint32_t> pids;
  };
  std::vector<Case> cases;
  cases.push_back({"no bytes", {}, {}});
  cases.push_back({"less than one entry",
                   std::vector<unsigned char>(whole.begin(), whole.begin() + kEntry - 1),
                   {}});
  cases.push_back({"cut inside the second entry",
                   std::vector<unsigned char>(whole.begin(), whole.begin() + second + kEntry - 1),
                   {8}});
  cases.push_back({"cut just after the second entry",
                   std::vector<unsigned char>(whole.begin(), whole.begin() + second + kEntry),
                   {8, 12}});
  for (const uint32_t next : {1u, 8u, static_cast<uint32_t>(kEntry - 1)}) {
    std::vector<unsigned char> overlapping = whole;
    put(overlapping, 0, next, 4);
    cases.push_back({"a next entry overlapping this one", overlapping, {8}});
  }
  std::vector<unsigned char> far = whole;
  put(far, 0, 0xFFFF'FFF0u, 4);
  cases.push_back({"a next entry far past the end", far, {8}});
  for (const Case& c : cases) {
    EXPECT_EQ(pids_of(walk(c.bytes)), c.pids) << c.what;
  }
}

TEST(ProcessListWalk, NamesAreReadOnlyInsideTheAnswer) {
  Row r;
  r.pid = 40;
  r.name = u"app.exe";
  r.user = 9;
  const std::vector<unsigned char> good = answer({r});
  const size_t name_at = kEntry;  // the name follows the only entry
  struct Case {
    const char* what;
    uint64_t address;
    uint64_t length;
    std::string name;
  };
  const Case cases[] = {
      {"as written", kBase + name_at, 14, "app.exe"},
      {"an odd length: the last whole unit", kBase + name_at, 13, "app.ex"},
      {"no buffer", 0, 14, ""},
      {"before the answer", kBase - 2, 14, ""},
      {"running past its end", kBase + name_at + 4, 14, ""},
      {"at its very end, length 0", kBase + good.size(), 0, ""},
      {"far past its end", kBase + (uint64_t{1} << 40), 14, ""},
      {"an address that wraps when the length is added", ~uint64_t{0} - 3, 14, ""},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = good;
    put(bytes, 0x40, c.address, 8);
    put(bytes, 0x38, c.length, 2);
    const std::vector<ProcessCounters> got = walk(bytes);
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].name, c.name) << c.what;
    EXPECT_EQ(got[0].user_time, 9u) << c.what;  // the other figures stay
  }
}

TEST(ProcessListWalk, NegativeCountsAreNoCounts) {
  Row r;
  r.pid = 3;
  r.create = -5;  // a time, not a count: kept as the system gave it
  r.user = -1;
  r.kernel = INT64_MIN;
  r.read = -7;
  r.written = INT64_MAX;
  const std::vector<ProcessCounters> got = walk(answer({r}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].create_time, -5);
  EXPECT_EQ(got[0].user_time, 0u);
  EXPECT_EQ(got[0].kernel_time, 0u);
  EXPECT_EQ(got[0].read_transfer, 0u);
  EXPECT_EQ(got[0].write_transfer, static_cast<uint64_t>(INT64_MAX));
}

// A busy machine's list: every entry, in order, with its own name and figures.
TEST(ProcessListWalk, TwoThousandEntries) {
  constexpr size_t kCount = 2000;
  std::vector<Row> rows(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    rows[i].pid = 4 * (i + 1);
    rows[i].parent = 4 * i;
    rows[i].threads = static_cast<uint32_t>(i % 7);
    rows[i].user = static_cast<int64_t>(i) * 1000;
    std::u16string name = u"p";
    for (const char ch : std::to_string(i)) {
      name.push_back(static_cast<char16_t>(ch));
    }
    rows[i].name = name + u".exe";
  }
  const std::vector<ProcessCounters> got = walk(answer(rows));
  ASSERT_EQ(got.size(), kCount);
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(got[i].pid, 4 * (i + 1)) << i;
    ASSERT_EQ(got[i].parent_pid, 4 * i) << i;
    ASSERT_EQ(got[i].threads, i % 7) << i;
    ASSERT_EQ(got[i].user_time, i * 1000) << i;
    ASSERT_EQ(got[i].name, "p" + std::to_string(i) + ".exe") << i;
  }
}

}  // namespace
}  // namespace norvane
