/*
 * Checks the arithmetic behind a process's record with hand-made numbers: start and run times, the
 * executable's name, CPU and memory shares, the choice of processes and the bytes transferred. One
 * loop runs each case table, and a failure prints the row's text or input. update_cpu_tracking and
 * take_io_sample keep state in the object they are given, so in those tests each case starts with
 * a fresh object and its steps must run in the listed order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/counters.h"
#include "common/date_time.h"
#include "host_processor/process_compute.h"

namespace norvane {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr int64_t kMs = 1'000'000;  // nanoseconds

// Widening a float to double loses nothing, so the tables can demand the exact single-precision
// result: 0.61 stored as a float reads back as 0.6100000143051147. An absent share stays absent
// and cannot pass for 0.
std::optional<double> as_double(std::optional<float> value) {
  if (!value) {
    return std::nullopt;
  }
  return static_cast<double>(*value);
}

ProcessEntry entry_with(uint64_t start_time, uint64_t working_set, float cpu_usage) {
  ProcessEntry entry;
  entry.pid = 42;
  entry.name = "node.exe";
  entry.start_time = start_time;
  entry.working_set = working_set;
  entry.cpu_usage = cpu_usage;
  return entry;
}

TEST(ProcessRecord, FoundProcessFigures) {
  struct Case {
    const char* what;
    ProcessEntry entry;
    uint64_t total_physical;
    uint64_t now;
    uint64_t run_time;
    std::optional<double> cpu_usage, memory_usage;
    double used_memory;
  };
  // Used memory is in units of 2^20 bytes and is not rounded, while the shares are rounded to two
  // decimals: 100 of 16384 is 0.6104 %, so 0.61. Run time is now less start time, 1500 - 1000 =
  // 500, held at 0 when the start lies later. A start time of 0 therefore gives a run time equal
  // to now.
  const Case cases[] = {
      {"100 MB of 16 GiB", entry_with(1000, 100 * kMiB, 0.0f), 16 * kGiB, 1500, 500, 0.0,
       0.6100000143051147, 100.0},
      {"started after the clock reading: run time 0, never negative",
       entry_with(2000, kMiB / 2, 0.0f), 16 * kGiB, 1999, 0, 0.0, 0.0, 0.5},
      {"started this second", entry_with(1999, 0, 0.0f), 16 * kGiB, 1999, 0, 0.0, 0.0, 0.0},
      {"found but not openable: zeros, shares present", entry_with(0, 0, 0.0f), 16 * kGiB, 1500,
       1500, 0.0, 0.0, 0.0},
      {"total physical memory unknown: no memory share", entry_with(10, 3 * kMiB, 0.0f), 0, 20, 10,
       0.0, std::nullopt, 3.0},
      // Two decimals from the single-precision figure: 1.005f is 1.00499999..., so 1, not 1.01.
      {"figure rounded from its single-precision value", entry_with(0, 0, 1.005f), kGiB, 0, 0, 1.0,
       0.0, 0.0},
      {"half away from zero", entry_with(0, 0, 0.125f), kGiB, 0, 0, static_cast<double>(0.13f), 0.0,
       0.0},
      {"several processors busy", entry_with(0, 0, 387.4567f), kGiB, 0, 0,
       static_cast<double>(387.46f), 0.0, 0.0},
      {"working set not a whole number of MB", entry_with(0, kMiB + 1, 0.0f), 4 * kGiB, 0, 0, 0.0,
       static_cast<double>(0.02f), 1.00000095367431640625},
  };
  for (const Case& c : cases) {
    const ProcessInfo info = process_info_from(42, &c.entry, c.total_physical, c.now);
    EXPECT_EQ(info.pid, 42u) << c.what;
    EXPECT_EQ(info.name, "node.exe") << c.what;
    EXPECT_EQ(info.startTime, c.entry.start_time) << c.what;
    EXPECT_EQ(info.runTime, c.run_time) << c.what;
    EXPECT_EQ(as_double(info.cpuUsage), c.cpu_usage) << c.what;
    EXPECT_EQ(as_double(info.memoryUsage), c.memory_usage) << c.what;
    EXPECT_EQ(info.usedMemory, c.used_memory) << c.what;
  }
}

TEST(ProcessRecord, ProcessNotFoundIsTheUnknownRecord) {
  // A null entry stands for a pid that was not found. Both shares are then absent, which sets this
  // record apart from a found process that could not be opened, whose shares are 0.
  const ProcessInfo info = process_info_from(99999, nullptr, 16 * kGiB, 1'797'000'000);
  EXPECT_EQ(info.pid, 99999u);
  EXPECT_EQ(info.name, "Unknown");
  EXPECT_EQ(info.startTime, 0u);
  EXPECT_EQ(info.runTime, 1'797'000'000u);
  EXPECT_FALSE(info.cpuUsage.has_value());
  EXPECT_FALSE(info.memoryUsage.has_value());
  EXPECT_EQ(info.usedMemory, 0.0);
}

TEST(ProcessTimes, FiletimeToUnixSeconds) {
  struct Case {
    int64_t filetime;
    uint64_t seconds;
  };
  // A FILETIME counts 100 ns units from 1601, so the distance from the 1970 epoch is divided by
  // 10,000,000 and rounded down. Earlier values must give 0, because the unsigned result would
  // otherwise wrap to a huge time.
  const Case cases[] = {
      {0, 0},                                    // 1601: before 1970 counts as 0
      {kFileTimeAtUnixEpoch - 1, 0},             // clock set just before 1970
      {kFileTimeAtUnixEpoch, 0},                 // 1970-01-01 00:00:00
      {kFileTimeAtUnixEpoch + 15'000'000, 1},    // 1.5 s: rounded down
      {kFileTimeAtUnixEpoch + 9'999'999, 0},     // just under a second
      {133'000'000'000'000'000, 1'655'526'400},  // 2022-06-18 04:26:40
      {-1, 0},                                   // a negative count is no time at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unix_seconds_from_filetime(c.filetime), c.seconds) << c.filetime;
  }
}

TEST(ProcessName, ExecutableNameFromSnapshotUnits) {
  struct Case {
    const char* what;
    std::u16string units;
    std::string name;
  };
  std::u16string full(260, u'a');
  // The explicit lengths keep the NULs inside the strings; without them construction would stop at
  // the first NUL and the units after it would go untested. An unpaired surrogate has no UTF-8
  // form and becomes U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"padded with NULs", std::u16string(u"node.exe\0\0\0\0", 12), "node.exe"},
      {"tail of a longer earlier name after the NUL", std::u16string(u"a.exe\0er.exe\0\0", 14),
       "a.exe"},
      {"unpaired surrogate replaced", std::u16string(u"x") + char16_t(0xD800) + u".exe",
       "x\xEF\xBF\xBD.exe"},
      {"non-ASCII kept", std::u16string(u"Grüße.exe\0", 10), "Grüße.exe"},
      {"all 260 units used, no NUL", full, std::string(260, 'a')},
      {"empty", std::u16string(4, u'\0'), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(process_name_from_units(c.units), c.name) << c.what;
  }
}

TEST(ProcessCpuFigure, ShareOfSystemTimeScaledByProcessors) {
  struct Case {
    const char* what;
    CpuTimes stored, current;
    uint32_t processors;
    double figure;
  };
  // In each CpuTimes the first number is the process's time and the second the system's. The
  // figure is 100 * processors * process delta / system delta: 2,000,000 / 8,000,000 on four
  // processors is 100. After times went backwards the stored pair counts as zero, so {100, 400}
  // gives 25.
  const Case cases[] = {
      {"one of four processors busy", {0, 0}, {2'000'000, 8'000'000}, 4, 100.0},
      {"idle process", {500, 1000}, {500, 9000}, 8, 0.0},
      {"a third: single precision", {0, 0}, {1, 3}, 1, 33.333335876464844},
      {"no system time passed", {10, 50}, {20, 50}, 2, 0.0},
      {"times that went backwards count from zero", {900, 1'000'000}, {100, 400}, 1, 25.0},
      {"deltas, not totals", {1'000'000, 90'000'000}, {1'500'000, 92'000'000}, 2, 50.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<double>(cpu_usage_figure(c.stored, c.current, c.processors)), c.figure)
        << c.what;
  }
}

TEST(ProcessCpuFigure, BaselineThenFigureOverTheWindow) {
  struct Step {
    int64_t at_ns;
    CpuTimes times;
    double figure_after;
  };
  // In the early-refresh case the step at 300 ms is too early as well, since the 200 ms run from
  // the last refresh and not from the last figure. At 500 ms they have passed, and the figure
  // spans everything since the stored {0, 0}: 2,000,000 / 10,000,000 on two processors is 40.
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // A process that has run for a long time (large totals) and is busy on one of two processors
  // at the sampling: the figure is that of the window, never of the lifetime.
  const Case cases[] = {
      {"first reading is a baseline, the second gives the window's figure",
       {{1000 * kMs, {7'000'000, 80'000'000}, 0.0}, {1200 * kMs, {9'000'000, 84'000'000}, 100.0}}},
      {"a refresh before the window has passed computes nothing",
       {{0, {0, 1'000'000}, 0.0}, {199 * kMs, {1'000'000, 5'000'000}, 0.0}}},
      {"exactly the window computes",
       {{0, {0, 1'000'000}, 0.0}, {200 * kMs, {1'000'000, 5'000'000}, 50.0}}},
      {"an early refresh moves the refresh time on but keeps the stored times",
       {{0, {0, 0}, 0.0},
        {150 * kMs, {1'000'000, 3'000'000}, 0.0},
        {300 * kMs, {2'000'000, 6'000'000}, 0.0},
        {500 * kMs, {2'000'000, 10'000'000}, 40.0}}},
      {"each figure covers only the time since the last computed one",
       {{0, {0, 0}, 0.0},
        {200 * kMs, {4'000'000, 4'000'000}, 200.0},
        {400 * kMs, {4'000'000, 8'000'000}, 0.0}}},
  };
  for (const Case& c : cases) {
    CpuTracking tracking;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      update_cpu_tracking(tracking, step.times, step.at_ns, 2);
      EXPECT_EQ(static_cast<double>(tracking.figure), step.figure_after)
          << c.what << ", step " << i;
    }
  }
}

TEST(ProcessTableRules, Selection) {
  const ProcessSelection all = ProcessSelection::every_process();
  const ProcessSelection listed = ProcessSelection::only({7, 300});
  struct Case {
    uint32_t pid;
    bool in_all, in_listed;
  };
  const Case cases[] = {{0, true, false}, {7, true, true}, {300, true, true}, {301, true, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(all.includes(c.pid), c.in_all) << c.pid;
    EXPECT_EQ(listed.includes(c.pid), c.in_listed) << c.pid;
  }
  // An empty list selects nothing; it must not be mistaken for every process.
  EXPECT_FALSE(ProcessSelection::only({}).includes(0));
}

TEST(ProcessTableRules, IoSamplesGiveTheTransferBetweenTwoReadableSamples) {
  using Sample = std::optional<std::pair<uint64_t, uint64_t>>;
  struct Case {
    const char* what;
    std::vector<Sample> samples;
    uint64_t read_delta, written_delta;
  };
  // A failed sample, std::nullopt, also spoils the interval after it: {100, 1}, failure, {300, 3}
  // gives 0 and not 200, since the next good sample serves only as a new baseline. Read and
  // written bytes are judged separately, so a read counter falling from 900 to 3 gives 0 while the
  // written one still gives 60 - 50 = 10.
  const Case cases[] = {
      {"new process: everything since it started", {Sample({1536, 100})}, 1536, 100},
      {"two samples", {Sample({1000, 10}), Sample({1512, 110})}, 512, 100},
      {"second sample fails: nothing known to have moved",
       {Sample({1000, 10}), std::nullopt},
       0,
       0},
      {"first fails, second reads: no baseline", {std::nullopt, Sample({700, 7})}, 0, 0},
      {"a failed sample in between: no baseline for the last interval",
       {Sample({100, 1}), std::nullopt, Sample({300, 3})},
       0,
       0},
      {"baseline again after a failure",
       {std::nullopt, Sample({700, 7}), Sample({900, 8})},
       200,
       1},
      {"neither reads", {std::nullopt, std::nullopt}, 0, 0},
      {"counter went backwards", {Sample({900, 50}), Sample({3, 60})}, 0, 10},
  };
  for (const Case& c : cases) {
    ProcessEntry entry;
    for (const Sample& s : c.samples) {
      take_io_sample(entry, s);
    }
    EXPECT_EQ(counter_delta(entry.read_bytes, entry.previous_read_bytes), c.read_delta) << c.what;
    EXPECT_EQ(counter_delta(entry.written_bytes, entry.previous_written_bytes), c.written_delta)
        << c.what;
  }
}

}  // namespace
}  // namespace norvane
