/*
 * Checks the arithmetic that turns two raw readings of running counters into one sample: usage,
 * rates, seconds, memory, volumes, disks and network traffic. Small builders make the counters,
 * tables of cases feed them to the compute functions, and sample_from is then run on whole
 * readings. One rule returns throughout: a figure that needs a difference is absent, not 0, when
 * there is no older reading, no positive interval, no matching older entry or a counter that fell.
 * Running totals are given even then. Expected values compare exactly except where a division
 * calls for a tolerance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "monitor/free_space.h"
#include "monitor/reading.h"
#include "monitor/sample_compute.h"
#include "../disks_network/windows_interface_rows.h"

namespace norvane::monitor {
namespace {

constexpr uint64_t kSecond = 10'000'000;  // 100 ns units
constexpr int64_t kNsPerSecond = 1'000'000'000;

// The kernel count includes the idle, DPC and interrupt times, as in the system's own figures, so
// a consistent set has a kernel value at least as large as their sum. For example times(4, 10, 0,
// 2, 1) leaves 10 - 4 - 2 - 1 = 3 units of plain kernel time.
ModeTimes times(uint64_t idle, uint64_t kernel, uint64_t user, uint64_t dpc = 0,
                uint64_t interrupt = 0) {
  ModeTimes t;
  t.idle = idle;
  t.kernel = kernel;
  t.user = user;
  t.dpc = dpc;
  t.interrupt = interrupt;
  return t;
}

ProcessorTimes processor(uint32_t group, uint32_t number, ModeTimes t) {
  ProcessorTimes p;
  p.group = group;
  p.number = number;
  p.times = t;
  return p;
}

// The number is 64 times the group plus the number within it, so group 3, number 39 gives 3 * 64 +
// 39 = 231. The fixed step keeps a processor's number independent of how many processors the
// earlier groups really have.
TEST(ProcessorNumbering, SixtyFourPerGroupWhateverTheGroupsSize) {
  struct Case {
    uint32_t group, number, expected;
  };
  const Case cases[] = {{0, 0, 0}, {0, 63, 63}, {1, 0, 64}, {1, 3, 67}, {3, 39, 231}};
  for (const Case& c : cases) {
    EXPECT_EQ(logical_processor_number(c.group, c.number), c.expected)
        << c.group << ":" << c.number;
  }
}

// The whole is kernel plus user, as idle is already inside kernel. With idle 1, kernel 2 and user
// 2 the whole is 4 and the busy part 2 - 1 + 2 = 3, hence 75 %. One counter that falls voids every
// figure of the interval, because the shares would no longer belong to the same whole.
TEST(ProcessorUsage, BusyIsKernelWithoutIdlePlusUser) {
  struct Case {
    const char* what;
    ModeTimes before, after;
    std::optional<double> usage, user, kernel, interrupt, dpc, idle;
  };
  const Case cases[] = {
      {"half busy: 1 s idle of 2 s kernel, 2 s user", times(0, 0, 0), times(1, 2, 2), 75.0, 50.0,
       25.0, 0.0, 0.0, 25.0},
      {"all idle", times(5, 5, 0), times(9, 9, 0), 0.0, 0.0, 0.0, 0.0, 0.0, 100.0},
      {"all user", times(5, 5, 0), times(5, 5, 10), 100.0, 100.0, 0.0, 0.0, 0.0, 0.0},
      {"interrupt and DPC split off the kernel time", times(0, 0, 0), times(4, 10, 0, 2, 1), 60.0,
       0.0, 30.0, 10.0, 20.0, 40.0},
      {"no time moved: nothing", times(5, 5, 5), times(5, 5, 5), std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"idle went backwards: nothing", times(5, 10, 0), times(4, 12, 1), std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"user went backwards (restart): nothing", times(0, 0, 100), times(1, 2, 3), std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"idle beyond kernel (inconsistent answer): kept within 0..100", times(0, 0, 0),
       times(10, 4, 0), 0.0, 0.0, 0.0, 0.0, 0.0, 100.0},
  };
  for (const Case& c : cases) {
    const UsageFigures f = usage_of(times_delta(c.before, c.after));
    EXPECT_EQ(f.usage, c.usage) << c.what;
    EXPECT_EQ(f.modes.user, c.user) << c.what;
    EXPECT_EQ(f.modes.kernel, c.kernel) << c.what;
    EXPECT_EQ(f.modes.interrupt, c.interrupt) << c.what;
    EXPECT_EQ(f.modes.dpc, c.dpc) << c.what;
    EXPECT_EQ(f.modes.idle, c.idle) << c.what;
  }
}

TEST(ProcessorSeconds, KernelWithoutIdleInterruptAndDpc) {
  // Plain kernel time is what remains of the 10 s after 3 s idle, 1 s DPC and 2 s interrupt: 4 s.
  const ModeSeconds s =
      mode_seconds(times(3 * kSecond, 10 * kSecond, 7 * kSecond, kSecond, 2 * kSecond));
  EXPECT_EQ(s.idle, 3.0);
  EXPECT_EQ(s.kernel, 4.0);
  EXPECT_EQ(s.user, 7.0);
  EXPECT_EQ(s.dpc, 1.0);
  EXPECT_EQ(s.interrupt, 2.0);
  // A kernel count below its parts never gives negative seconds.
  EXPECT_EQ(mode_seconds(times(5, 3, 0)).kernel, 0.0);
}

TEST(MachineUsage, CoversTheProcessorsWithAnInterval) {
  struct Case {
    const char* what;
    std::vector<ProcessorTimes> before, after;
    // Passed apart from the processor times, which may have moved although the clock shows no
    // interval. The last case has such times and still expects no usage.
    bool interval_positive;
    std::vector<std::optional<double>> per_processor;
    std::optional<double> machine;
  };
  // The machine's usage is taken only from processors that have a usable difference. In the case
  // with a new processor the known one was busy 5 of 10 units, which gives 50; counting the new
  // one's 10 user units as well would give 15 of 20, or 75. Entries pair up by group and number,
  // not by position, as the case with the swapped order shows.
  const Case cases[] = {
      {"two processors, one busy one idle",
       {processor(0, 0, times(0, 0, 0)), processor(0, 1, times(0, 0, 0))},
       {processor(0, 0, times(0, 0, 10)), processor(0, 1, times(10, 10, 0))},
       true,
       {100.0, 0.0},
       50.0},
      {"second group numbered from 64, matched by group and number",
       {processor(1, 0, times(0, 0, 0)), processor(0, 0, times(0, 0, 0))},
       {processor(0, 0, times(10, 10, 0)), processor(1, 0, times(0, 0, 10))},
       true,
       {0.0, 100.0},
       50.0},
      {"a processor new since the older reading has no usage and is left out of the machine's",
       {processor(0, 0, times(0, 0, 0))},
       {processor(0, 0, times(5, 10, 0)), processor(0, 1, times(0, 0, 10))},
       true,
       {50.0, std::nullopt},
       50.0},
      {"a restarted processor's counters are left out of the machine's usage",
       {processor(0, 0, times(0, 0, 0)), processor(0, 1, times(100, 100, 100))},
       {processor(0, 0, times(0, 0, 10)), processor(0, 1, times(1, 1, 1))},
       true,
       {100.0, std::nullopt},
       100.0},
      {"zero interval: no usage anywhere",
       {processor(0, 0, times(0, 0, 0))},
       {processor(0, 0, times(0, 0, 10))},
       false,
       {std::nullopt},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const CpuSample cpu = cpu_sample(&c.before, c.after, true, c.interval_positive);
    ASSERT_EQ(cpu.processors.size(), c.per_processor.size()) << c.what;
    for (size_t i = 0; i < c.per_processor.size(); ++i) {
      EXPECT_EQ(cpu.processors[i].usage, c.per_processor[i]) << c.what << " #" << i;
    }
    EXPECT_EQ(cpu.usage, c.machine) << c.what;
  }
}

TEST(MachineUsage, FirstReadingAndUnreadTimes) {
  const std::vector<ProcessorTimes> after = {processor(1, 2, times(kSecond, 2 * kSecond, kSecond))};
  // Without an older reading the seconds since start are still given, here 2 s kernel less 1 s
  // idle = 1 s, but there is no usage. Group 1, number 2 becomes processor 64 + 2 = 66.
  const CpuSample first = cpu_sample(nullptr, after, true, false);
  ASSERT_EQ(first.processors.size(), 1u);
  EXPECT_EQ(first.processors[0].cpu, 66u);
  EXPECT_EQ(first.processors[0].group, 1u);
  EXPECT_EQ(first.processors[0].number, 2u);
  EXPECT_EQ(first.processors[0].seconds.user, 1.0);
  EXPECT_EQ(first.seconds.kernel, 1.0);
  EXPECT_FALSE(first.usage);
  EXPECT_FALSE(first.modes.idle);

  // The third argument says whether the times could be read at all. When they could not, the
  // seconds are absent, so that a failed reading is not taken for a machine that did nothing.
  const CpuSample unread = cpu_sample(nullptr, {}, false, true);
  EXPECT_TRUE(unread.processors.empty());
  EXPECT_FALSE(unread.seconds.user);  // absent, not 0
}

// Times are in 100 ns units and transfers in bytes, both running totals. The creation time matters
// as much as the identifier, because the two together decide whether entries of two readings are
// the same process.
ProcessCounters proc(uint32_t pid, int64_t created, uint64_t user, uint64_t kernel,
                     uint64_t read = 0, uint64_t written = 0) {
  ProcessCounters p;
  p.pid = pid;
  p.parent_pid = 1;
  p.name = "p" + std::to_string(pid) + ".exe";
  p.create_time = created;
  p.user_time = user;
  p.kernel_time = kernel;
  p.read_transfer = read;
  p.write_transfer = written;
  return p;
}

// With io_given false the transfer counts are treated as not supplied, and the samples then carry
// no rates even if the counters hold zeros.
ProcessList list_of(std::vector<ProcessCounters> processes, bool io_given = true) {
  ProcessList list;
  list.read = true;
  list.io_given = io_given;
  list.processes = std::move(processes);
  return list;
}

// The processor count sets the upper limit of a process's usage, 100 % for each processor. Lists
// made without this helper keep the default count, under which the 200 % of the two-thread case
// stands.
ProcessList on_processors(ProcessList list, uint32_t processors) {
  list.logical_processors = processors;
  return list;
}

// Lies 1000 s after the Unix epoch, so it counts as a real start time; process_entry gives none
// for a time before the epoch.
constexpr int64_t kCreated = kFileTimeAtUnixEpoch + 1000 * kFileTimeUnitsPerSecond;

// Usage is user plus kernel time moved, divided by the interval, where 100 means one processor
// fully used. So 3 s + 1 s over 2 s reads 200. Rates work the same way: (500 - 100) bytes over 2 s
// is 200 a second.
TEST(ProcessUsage, PercentOfOneProcessorOverTheInterval) {
  struct Case {
    const char* what;
    ProcessList before, after;
    double interval;
    std::optional<double> usage, read_rate, write_rate;
  };
  // Each figure stands or falls on its own: CPU time that fell removes the usage but keeps the
  // rates, and a read count that fell removes the read rate only. A different creation time or a
  // zero interval removes them all.
  const Case cases[] = {
      {"one processor's worth over 2 s", list_of({proc(7, kCreated, 0, 0)}),
       list_of({proc(7, kCreated, kSecond, kSecond)}), 2.0, 100.0, 0.0, 0.0},
      {"two threads busy: beyond 100", list_of({proc(7, kCreated, 0, 0)}),
       list_of({proc(7, kCreated, 3 * kSecond, kSecond)}), 2.0, 200.0, 0.0, 0.0},
      {"transfer rates per second", list_of({proc(7, kCreated, 0, 0, 100, 0)}),
       list_of({proc(7, kCreated, 0, 0, 500, 1000)}), 2.0, 0.0, 200.0, 500.0},
      {"identifier reused by a newer process: no usage, no rates",
       list_of({proc(7, kCreated, 0, 0)}), list_of({proc(7, kCreated + 1, kSecond, 0, 9, 9)}), 1.0,
       std::nullopt, std::nullopt, std::nullopt},
      {"new process: none", list_of({proc(8, kCreated, 0, 0)}),
       list_of({proc(7, kCreated, kSecond, 0)}), 1.0, std::nullopt, std::nullopt, std::nullopt},
      {"CPU time went backwards: no usage, rates kept", list_of({proc(7, kCreated, kSecond, 0)}),
       list_of({proc(7, kCreated, 0, 0, 10, 0)}), 1.0, std::nullopt, 10.0, 0.0},
      {"transfer count went backwards: no rate for it",
       list_of({proc(7, kCreated, 0, 0, 100, 100)}), list_of({proc(7, kCreated, 0, 0, 50, 200)}),
       1.0, 0.0, std::nullopt, 100.0},
      {"zero interval: nothing", list_of({proc(7, kCreated, 0, 0)}),
       list_of({proc(7, kCreated, kSecond, 0)}), 0.0, std::nullopt, std::nullopt, std::nullopt},
      {"counts not given (Wine): usage, no rates", list_of({proc(7, kCreated, 0, 0)}, false),
       list_of({proc(7, kCreated, kSecond, 0)}, false), 1.0, 100.0, std::nullopt, std::nullopt},
      // One clock tick (15.625 ms) of one thread over 5 ms reads as 312.5 % of a processor.
      {"a tick over a shorter interval: at most every processor",
       list_of({proc(7, kCreated, 0, 0)}),
       on_processors(list_of({proc(7, kCreated, 156250, 0)}), 2), 0.005, 200.0, 0.0, 0.0},
      {"within every processor: as measured", list_of({proc(7, kCreated, 0, 0)}),
       on_processors(list_of({proc(7, kCreated, 3 * kSecond, kSecond)}), 4), 2.0, 200.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const std::vector<ProcessSample> s = process_samples(&c.before, c.after, c.interval);
    ASSERT_EQ(s.size(), 1u) << c.what;
    EXPECT_EQ(s[0].cpu_usage, c.usage) << c.what;
    EXPECT_EQ(s[0].read_bytes_per_second, c.read_rate) << c.what;
    EXPECT_EQ(s[0].write_bytes_per_second, c.write_rate) << c.what;
  }
}

TEST(ProcessUsage, ProcessesThatLeftAreGoneAndOrderIsTheNewerReadings) {
  // Process 2 left, process 3 arrived and process 1 moved from first to second place. The result
  // must follow the newer list, so a match by position would give process 3 the figures of process
  // 1.
  const ProcessList before = list_of({proc(1, kCreated, 0, 0), proc(2, kCreated, 0, 0)});
  const ProcessList after = list_of({proc(3, kCreated, 0, 0), proc(1, kCreated, kSecond, 0)});
  const std::vector<ProcessSample> s = process_samples(&before, after, 1.0);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].pid, 3u);
  EXPECT_FALSE(s[0].cpu_usage);
  EXPECT_EQ(s[1].pid, 1u);
  EXPECT_EQ(s[1].cpu_usage, 100.0);
}

// A busy server's two readings: 2,000 processes, of which some exited, some identifiers were taken
// by newer processes (reused in another order, as Windows hands freed identifiers out) and some
// processes are new. Each keeps its own figures; only a process in both readings has a usage, and
// no figure is negative or beyond what its own times moved.
TEST(ProcessUsage, TwoThousandProcessesWithExitsAndReusedIdentifiers) {
  constexpr uint32_t kCount = 2000;
  // Identifiers are the multiples of 4 from 4 upwards. The checking loop below undoes this with
  // pid / 4 - 1, so the two have to change together.
  const auto pid_of = [](uint32_t i) { return 4 * (i + 1); };
  const auto exited = [](uint32_t i) { return i % 10 == 3; };
  // Leaves out the exited indexes so that no process is in both groups. Index 33, for instance,
  // meets both remainders (33 % 7 = 5 and 33 % 10 = 3) and counts as exited.
  const auto reused = [](uint32_t i) { return i % 7 == 5 && i % 10 != 3; };
  std::vector<ProcessCounters> earlier;
  for (uint32_t i = 0; i < kCount; ++i) {
    // Adding i gives every process a slightly different total, so a newer entry compared with the
    // wrong older one yields a usage that is off.
    earlier.push_back(proc(pid_of(i), kCreated, 100 * kSecond + i, 50 * kSecond));
  }
  std::vector<ProcessCounters> later;
  // The test comes before the decrement, so the body sees 1999 down to 0. With an unsigned counter
  // a condition such as n >= 0 would hold forever.
  for (uint32_t n = kCount; n-- > 0;) {  // the newer reading lists them in reverse
    if (exited(n)) {
      continue;
    }
    // kSecond / 1000 is 10,000 units, or 1 ms, so index 42 gains 42 ms, which over the 2 s
    // interval is 2.1 %.
    const uint64_t moved = kSecond / 1000 * (n % 100);
    if (reused(n)) {
      // Half of the newer processes have less time than the older ones had, half more.
      const uint64_t time = n % 2 == 0 ? kSecond / 100 : 400 * kSecond;
      // The creation time differs from kCreated for every n, including 0. Matching by identifier
      // alone would find the older process and give a read rate of 3.5 bytes a second from these 7
      // bytes, which the check below would catch.
      later.push_back(proc(pid_of(n), kCreated + 1 + n, time, 0, 7, 7));
    } else {
      later.push_back(proc(pid_of(n), kCreated, 100 * kSecond + n + moved, 50 * kSecond));
    }
  }
  for (uint32_t i = 0; i < 200; ++i) {
    later.push_back(proc(pid_of(kCount + i), kCreated + 5, kSecond, 0));  // new since
  }
  const ProcessList before = list_of(earlier);
  const ProcessList after = list_of(later);
  const std::vector<ProcessSample> s = process_samples(&before, after, 2.0);

  ASSERT_EQ(s.size(), after.processes.size());
  size_t with_usage = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    ASSERT_EQ(s[k].pid, after.processes[k].pid) << k;
    // Turns the identifier back into its index. The 200 new processes start at identifier 8004,
    // which gives index 2000 and so falls in the branch without usage.
    const uint32_t i = s[k].pid / 4 - 1;
    if (i >= kCount || reused(i)) {
      EXPECT_FALSE(s[k].cpu_usage) << "pid " << s[k].pid;
      EXPECT_FALSE(s[k].read_bytes_per_second) << "pid " << s[k].pid;
      continue;
    }
    ASSERT_FALSE(exited(i)) << "pid " << s[k].pid;
    ASSERT_TRUE(s[k].cpu_usage) << "pid " << s[k].pid;
    // (i % 100) ms over 2 s: i % 100 / 20 percent.
    EXPECT_NEAR(*s[k].cpu_usage, (i % 100) / 20.0, 1e-9) << "pid " << s[k].pid;
    EXPECT_EQ(s[k].read_bytes_per_second, 0.0) << "pid " << s[k].pid;
    ++with_usage;
  }
  // Counts the survivors from the rules alone, without looking at the samples: 2000 less 200
  // exited and 256 reused leaves 1544. If a survivor were missing from the result, the loop above
  // would not notice, but this total would.
  size_t survivors = 0;
  for (uint32_t i = 0; i < kCount; ++i) {
    survivors += !exited(i) && !reused(i);
  }
  EXPECT_EQ(with_usage, survivors);
}

TEST(ProcessEntries, StaticFigures) {
  // Multiplying before dividing keeps the half second: 15 * kSecond / 10 is 1.5 s in 100 ns units.
  ProcessCounters p = proc(42, kCreated, 15 * kSecond / 10, kSecond / 4, 7, 9);
  p.working_set = 123;
  p.private_bytes = 456;
  p.handles = 10;
  p.threads = 3;
  p.other_transfer = 11;
  p.read_operations = 21;
  p.write_operations = 22;
  p.other_operations = 23;
  // The largest 32-bit count has to come through unchanged, neither negative nor wrapped.
  p.page_faults = 0xFFFF'FFFFu;
  const ProcessSample given = process_entry(p, true, true);
  EXPECT_EQ(given.start_time, kCreated);
  EXPECT_EQ(given.user_seconds, 1.5);
  EXPECT_EQ(given.kernel_seconds, 0.25);
  EXPECT_EQ(given.working_set, 123u);
  EXPECT_EQ(given.private_bytes, 456u);
  EXPECT_EQ(given.read_bytes, 7u);
  EXPECT_EQ(given.write_bytes, 9u);
  EXPECT_EQ(given.other_bytes, 11u);
  EXPECT_EQ(given.read_operations, 21u);
  EXPECT_EQ(given.write_operations, 22u);
  EXPECT_EQ(given.other_operations, 23u);
  EXPECT_EQ(given.page_faults, 0xFFFF'FFFFu);
  EXPECT_FALSE(given.cpu_usage);
  // Each group of counts absent on its own where the system leaves it 0 for every process.
  const ProcessSample no_io = process_entry(p, false, true);
  EXPECT_FALSE(no_io.read_bytes);
  EXPECT_FALSE(no_io.write_bytes);
  EXPECT_FALSE(no_io.other_bytes);
  EXPECT_FALSE(no_io.read_operations);
  EXPECT_FALSE(no_io.write_operations);
  EXPECT_FALSE(no_io.other_operations);
  EXPECT_EQ(no_io.page_faults, 0xFFFF'FFFFu);
  const ProcessSample no_faults = process_entry(p, true, false);
  EXPECT_FALSE(no_faults.page_faults);
  EXPECT_EQ(no_faults.read_operations, 21u);

  struct Case {
    uint32_t pid;
    std::string name;
    int64_t created;
    std::string shown;
    bool has_start;
  };
  // An empty name is replaced only for process 0; process 9 keeps its empty one. A creation time
  // before the Unix epoch, 0 included, means no start time, while the epoch itself is the first
  // value that gives one.
  const Case cases[] = {
      {0, "", 0, "System Idle Process", false},
      {4, "System", 0, "System", false},
      {9, "", kCreated, "", true},
      {9, "x.exe", kFileTimeAtUnixEpoch - 1, "x.exe", false},
      {9, "x.exe", kFileTimeAtUnixEpoch, "x.exe", true},
  };
  for (const Case& c : cases) {
    ProcessCounters q = proc(c.pid, c.created, 0, 0);
    q.name = c.name;
    const ProcessSample s = process_entry(q, true, true);
    EXPECT_EQ(s.name, c.shown) << c.pid << " " << c.name;
    EXPECT_EQ(s.start_time.has_value(), c.has_start) << c.pid << " " << c.created;
  }
}

TEST(ProcessEntries, LookupByIdentifier) {
  const ProcessList list = list_of({proc(5, kCreated, 0, 0), proc(6, kCreated, 0, 0)});
  // Looks for the second entry, so a lookup that merely returned the first would fail. An
  // identifier not in the list gives no entry.
  ASSERT_TRUE(process_entry_of(list, 6));
  EXPECT_EQ(process_entry_of(list, 6)->pid, 6u);
  EXPECT_FALSE(process_entry_of(list, 7));
  EXPECT_EQ(process_entries(list).size(), 2u);
}

TEST(Memory, ExactBytesAndSwapFromOneMiB) {
  struct Case {
    const char* what;
    PhysicalMemory physical;
    std::optional<CommitPages> commit;
    uint64_t used;
    std::optional<uint64_t> commit_total, swap_total, swap_used, swap_free;
  };
  constexpr uint64_t kPage = 4096;
  constexpr uint64_t kPhysPages = 1 << 20;  // 4 GiB
  // The commit figures are the charge, the limit and the physical memory in pages, then the page
  // size. Swap is the limit beyond physical memory: two pages are 8 KiB, below 1 MiB, so no swap
  // is reported, while 2^18 pages of 4096 bytes are 1 GiB. Swap used is the charge beyond physical
  // memory, here 1000 pages.
  const Case cases[] = {
      {"no swap beyond physical memory but two pages (Wine)",
       {kPhysPages * kPage, 1000},
       CommitPages{300, kPhysPages + 2, kPhysPages, kPage},
       kPhysPages * kPage - 1000,
       300 * kPage,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"1 GiB of swap, charge beyond physical memory",
       {kPhysPages * kPage, 0},
       CommitPages{kPhysPages + 1000, kPhysPages + (1 << 18), kPhysPages, kPage},
       kPhysPages * kPage,
       (kPhysPages + 1000) * kPage,
       uint64_t{1} << 30,
       1000 * kPage,
       (uint64_t{1} << 30) - 1000 * kPage},
      {"commit figures unread: absent",
       {100, 40},
       std::nullopt,
       60,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"available beyond total (inconsistent): used 0",
       {100, 200},
       std::nullopt,
       0,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    MemoryCounters counters;
    counters.physical = c.physical;
    counters.commit = c.commit;
    const MemorySample m = memory_sample(counters);
    EXPECT_EQ(m.total, c.physical.total) << c.what;
    EXPECT_EQ(m.used, c.used) << c.what;
    // Holds for the inconsistent case too: with 200 available of 100 the sample has to report 100
    // available and 0 used, so an unsigned subtraction must not wrap.
    EXPECT_EQ(m.used + m.available, m.total) << c.what;
    EXPECT_EQ(m.commit_total, c.commit_total) << c.what;
    EXPECT_EQ(m.swap_total, c.swap_total) << c.what;
    EXPECT_EQ(m.swap_used, c.swap_used) << c.what;
    EXPECT_EQ(m.swap_free, c.swap_free) << c.what;
  }
}

// The call's outputs come as available to the caller, total, then free in all, which is not the
// order of size. Distinct values make any swap of two of them visible.
TEST(Volumes, TheFreeSpaceCallsOutputsInTheirOrder) {
  // Three different figures, as on a volume with a quota: available below free below total.
  const SpaceFigures s = space_figures(FreeSpaceOutputs{30, 100, 60});
  EXPECT_EQ(s.total, 100u);
  EXPECT_EQ(s.free, 60u);
  EXPECT_EQ(s.available, 30u);
}

TEST(Volumes, UnreadSpaceLeavesTheVolumeOut) {
  VolumeSpace c;
  c.mount = "C:";
  c.space_read = true;
  c.total = 100;
  c.free = 60;
  c.available = 50;
  // The copy keeps plausible figures and differs only in name and flag, so D: can be left out only
  // because its space was not read.
  VolumeSpace d = c;
  d.mount = "D:";
  d.space_read = false;
  const std::vector<VolumeSample> s = volume_samples({c, d});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].mount, "C:");
  EXPECT_EQ(s[0].free, 60u);
  EXPECT_EQ(s[0].available, 50u);
}

TEST(Intervals, MonotonicClockAndVolumeListLifetime) {
  EXPECT_EQ(interval_seconds(kNsPerSecond, 3 * kNsPerSecond), 2.0);
  EXPECT_EQ(interval_seconds(5, 5), 0.0);
  // A clock that went back gives 0, not a negative interval, and 0 is what the other functions
  // take as no usable interval.
  EXPECT_EQ(interval_seconds(6, 5), 0.0);
  struct Case {
    std::optional<int64_t> read;
    int64_t now;
    bool due;
  };
  // The list of volume names is read again when it never was read, once its age reaches the full
  // lifetime, and when the clock is behind the last reading, where an age can't be trusted.
  const Case cases[] = {{std::nullopt, 0, true},
                        {0, kVolumeNamesLifetimeNs - 1, false},
                        {0, kVolumeNamesLifetimeNs, true},
                        {kVolumeNamesLifetimeNs, 0, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(volume_names_due(c.read, c.now), c.due) << c.now;
  }
}

TEST(Intervals, TheFirstSampleWaitsUntilItCoversTheLeastTime) {
  struct Case {
    int64_t baseline_ns, now_ns, wait_ns;
  };
  // The wait is the least time less what has passed since the baseline: after 10 ms, 10,000,000 ns
  // less. It ends exactly at the least time and stays 0 later on instead of going negative.
  const Case cases[] = {
      {kNsPerSecond, kNsPerSecond, kFirstSampleLeastNs},
      {kNsPerSecond, kNsPerSecond + 10'000'000, kFirstSampleLeastNs - 10'000'000},
      {kNsPerSecond, kNsPerSecond + kFirstSampleLeastNs - 1, 1},
      {kNsPerSecond, kNsPerSecond + kFirstSampleLeastNs, 0},
      {kNsPerSecond, 5 * kNsPerSecond, 0},
      {kNsPerSecond, kNsPerSecond - 1, 0},  // the clock went back: no wait of unknown length
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_sample_wait_ns(c.baseline_ns, c.now_ns), c.wait_ns) << c.now_ns;
  }
}

TEST(Dates, FileTimeToTheHundredNanoseconds) {
  struct Case {
    int64_t filetime;
    int64_t days;
    uint32_t seconds, nanoseconds;
  };
  // A time before the epoch is held at the epoch. The last case adds one day and 12,345,678 units
  // of 100 ns, which is 1.2345678 s: day 1, second 1 and 234,567,800 ns.
  const Case cases[] = {
      {kFileTimeAtUnixEpoch, 0, 0, 0},
      {kFileTimeAtUnixEpoch - 5, 0, 0, 0},
      {kFileTimeAtUnixEpoch + 86400 * kFileTimeUnitsPerSecond + 12345678, 1, 1, 234567800},
  };
  for (const Case& c : cases) {
    const DateTime t = date_time_from_filetime(c.filetime);
    EXPECT_EQ(t.days_since_1970, c.days) << c.filetime;
    EXPECT_EQ(t.seconds_of_day, c.seconds) << c.filetime;
    EXPECT_EQ(t.nanoseconds, c.nanoseconds) << c.filetime;
  }
}

TEST(Samples, FirstReadingHasFiguresWithoutUsageAndTheIntervalComesFromTheClock) {
  Reading first;
  first.monotonic_ns = kNsPerSecond;
  first.filetime = kCreated;
  first.processors_read = true;
  first.processors = {processor(0, 0, times(0, 0, 0))};
  first.process_list = list_of({proc(7, kCreated, 0, 0)});
  // Starts as a copy so that only the clocks and counters differ. Idle, kernel and user each move
  // 1 s, so 1 of 2 s is busy, or 50 %; the process uses 1 s of the 2 s interval, also 50 %.
  Reading second = first;
  second.monotonic_ns = 3 * kNsPerSecond;
  second.filetime = kCreated + 2 * kFileTimeUnitsPerSecond;
  second.processors = {processor(0, 0, times(kSecond, kSecond, kSecond))};
  second.process_list = list_of({proc(7, kCreated, kSecond, 0)});

  const Sample alone = sample_from(nullptr, first);
  EXPECT_EQ(alone.interval, 0.0);
  EXPECT_FALSE(alone.cpu.usage);
  ASSERT_EQ(alone.processes.size(), 1u);
  EXPECT_FALSE(alone.processes[0].cpu_usage);

  const Sample s = sample_from(&first, second);
  EXPECT_EQ(s.filetime, second.filetime);
  EXPECT_EQ(s.interval, 2.0);
  EXPECT_EQ(s.cpu.usage, 50.0);
  ASSERT_EQ(s.processes.size(), 1u);
  EXPECT_EQ(s.processes[0].cpu_usage, 50.0);

  // Both readings at the same moment: no usage and no rates, never a division by zero.
  const Sample same = sample_from(&second, second);
  EXPECT_EQ(same.interval, 0.0);
  EXPECT_FALSE(same.cpu.usage);
  EXPECT_FALSE(same.processes[0].cpu_usage);
}

TEST(Samples, NoUsageOverAZeroOrBackwardIntervalThoughTheProcessorTimesMoved) {
  struct Case {
    const char* what;
    int64_t newer_ns;
  };
  const Case cases[] = {{"the same moment", 5 * kNsPerSecond},
                        {"an earlier moment", 4 * kNsPerSecond}};
  Reading older;
  older.monotonic_ns = 5 * kNsPerSecond;
  older.processors_read = true;
  older.processors = {processor(0, 0, times(0, 0, 0)), processor(0, 1, times(0, 0, 0))};
  for (const Case& c : cases) {
    Reading newer = older;
    newer.monotonic_ns = c.newer_ns;
    // These times alone would give 50 % and 100 %, so the missing usage below can come only from
    // the interval. The processors themselves must still be listed.
    newer.processors = {processor(0, 0, times(kSecond, 2 * kSecond, 0)),
                        processor(0, 1, times(0, 0, kSecond))};
    const Sample s = sample_from(&older, newer);
    EXPECT_EQ(s.interval, 0.0) << c.what;
    EXPECT_FALSE(s.cpu.usage) << c.what;
    EXPECT_FALSE(s.cpu.modes.user) << c.what;
    ASSERT_EQ(s.cpu.processors.size(), 2u) << c.what;
    for (const ProcessorSample& p : s.cpu.processors) {
      EXPECT_FALSE(p.usage) << c.what << " cpu " << p.cpu;
      EXPECT_FALSE(p.modes.idle) << c.what << " cpu " << p.cpu;
    }
  }
}

}  // namespace
}  // namespace norvane::monitor

namespace norvane::monitor {
namespace {

// Leaves the kind at its default, which physical_traffic counts as an adapter; a test that needs
// another kind sets it afterwards.
InterfaceCounters interface_of(uint32_t index, const char* name, uint64_t received) {
  InterfaceCounters c;
  c.index = index;
  c.name = name;
  c.receivedBytes = received;
  return c;
}

// The index identifies an interface, not its name or place. eth0 comes back as index 3 with 50
// bytes after 1000, so it is treated as new and gets no rate, while lo moved 200 bytes in 2 s and
// reads 100 a second.
TEST(InterfaceSamples, RatesOnlyAgainstTheSameInterfaceOfTheOlderReading) {
  const std::vector<InterfaceCounters> before = {interface_of(1, "lo", 100),
                                                 interface_of(2, "eth0", 1000)};
  const std::vector<InterfaceCounters> after = {
      interface_of(3, "eth0", 50),   // created again under its name: a new index
      interface_of(1, "lo", 300),    // the same interface, 200 bytes in 2 s
      interface_of(4, "veth1", 10),  // new
  };
  const std::vector<InterfaceSample> s = interface_samples(&before, after, 2.0);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].counters.index, 3u);
  EXPECT_FALSE(s[0].rates.receivedBytesPerSecond);
  EXPECT_EQ(s[1].rates.receivedBytesPerSecond, 100.0);
  EXPECT_FALSE(s[2].rates.receivedBytesPerSecond);
  // A first reading, and a zero interval: counters without rates.
  EXPECT_FALSE(interface_samples(nullptr, after, 2.0)[1].rates.receivedBytesPerSecond);
  EXPECT_FALSE(interface_samples(&before, after, 0.0)[1].rates.receivedBytesPerSecond);
}

// The machine's traffic from a Windows table (one Ethernet adapter behind a Hyper-V switch, Wi-Fi,
// their filter rows, vEthernet, loopback, Teredo): 10 steps of traffic, then 12 two seconds on.
// Each physical adapter once: Ethernet 5,000 in and 800 out a step, Wi-Fi 2,000 and 300. Adding
// every row would give over five times that, adding every listed interface a third more.
TEST(PhysicalTraffic, EachAdapterOnceFromAWindowsTable) {
  Reading before;
  before.monotonic_ns = kNsPerSecond;
  before.interfaces = interface_counters_of(fixture::windows_desktop_rows(10));
  Reading after = before;
  after.monotonic_ns = 3 * kNsPerSecond;
  after.interfaces = interface_counters_of(fixture::windows_desktop_rows(12));

  const Sample s = sample_from(&before, after);
  EXPECT_EQ(s.network.interfaces, 2u);
  // The counters are running totals, so the sum covers all 12 steps at 5,000 + 2,000 bytes in and
  // 800 + 300 out, while the rates below cover just the last two.
  EXPECT_EQ(s.network.received_bytes, 7000u * 12);
  EXPECT_EQ(s.network.sent_bytes, 1100u * 12);
  EXPECT_EQ(s.network.received_bytes_per_second, 7000.0);  // 2 steps in 2 s
  EXPECT_EQ(s.network.sent_bytes_per_second, 1100.0);

  // A first reading: the sums without rates.
  const Sample first = sample_from(nullptr, before);
  EXPECT_EQ(first.network.received_bytes, 7000u * 10);
  EXPECT_FALSE(first.network.received_bytes_per_second);
}

TEST(PhysicalTraffic, RatesOfTheAdaptersThatHaveOneAndNoneWithoutAnAdapter) {
  InterfaceCounters ethernet = interface_of(12, "Ethernet", 3000);
  InterfaceCounters usb = interface_of(20, "Ethernet 2", 500);  // plugged in since: no rate
  InterfaceCounters vpn = interface_of(30, "WireGuard", 900);
  vpn.kind = InterfaceKind::Virtual;
  // Both Ethernet adapters add to the bytes, 3000 + 500 = 3500, but only the first has rates, so
  // the sums of rates are its own. The virtual interface adds neither its 900 bytes nor its 50 a
  // second, which would otherwise count tunnelled traffic twice.
  const std::vector<InterfaceSample> samples = {
      {ethernet, {1000.0, 10.0, {}, {}}}, {usb, {}}, {vpn, {50.0, 50.0, {}, {}}}};
  const PhysicalTraffic t = physical_traffic(samples);
  EXPECT_EQ(t.interfaces, 2u);
  EXPECT_EQ(t.received_bytes, 3500u);
  EXPECT_EQ(t.received_bytes_per_second, 1000.0);
  EXPECT_EQ(t.sent_bytes_per_second, 10.0);

  // With no physical adapter the byte sums are 0, but the rates are absent, so this does not look
  // like an idle adapter.
  const PhysicalTraffic none = physical_traffic({{vpn, {50.0, 50.0, {}, {}}}});
  EXPECT_EQ(none.interfaces, 0u);
  EXPECT_EQ(none.received_bytes, 0u);
  EXPECT_FALSE(none.received_bytes_per_second);
  EXPECT_FALSE(none.sent_bytes_per_second);
}

// Busy seconds are the running read and write times together, 3 s + 1 s = 4 s, and so need no
// older reading. The read rate needs one: (5000 - 1000) bytes over 2 s is 2000 a second.
TEST(DiskSamples, BusySecondsAlwaysRatesAgainstTheSameDisk) {
  DiskCounters d;
  d.name = "PhysicalDrive0";
  d.readBytes = 1000;
  d.readTime = 3 * kSecond;
  d.writeTime = kSecond;
  DiskCounters later = d;
  later.readBytes = 5000;
  const std::vector<DiskCounters> before = {d};
  const std::vector<DiskSample> s = disk_samples(&before, {later}, 2.0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].busy_seconds, 4.0);
  EXPECT_EQ(s[0].rates.readBytesPerSecond, 2000.0);
  const std::vector<DiskSample> first = disk_samples(nullptr, {later}, 2.0);
  EXPECT_EQ(first[0].busy_seconds, 4.0);
  EXPECT_FALSE(first[0].rates.readBytesPerSecond);
}

}  // namespace
}  // namespace norvane::monitor
