// The monitor's processor times from the system's answers, laid out as 64-bit Windows lays them
// out, group by group, and the figures computed from them: the idle states' time where the system
// gives it (Windows 11 22H2 and later count the other idle time wrongly), bounded against the
// skew between the two queries, and every group of a machine with more than 64 processors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "monitor/processor_answers.h"
#include "monitor/reading.h"
#include "monitor/sample_compute.h"

namespace norvane::monitor {
namespace {

// Both values have the top bit set, so as int32_t they are negative; a status below 0 is what
// marks a query as refused.
constexpr int32_t kInvalidInfoClass = static_cast<int32_t>(0xC0000003);  // what Wine answers
constexpr int32_t kInvalidParameter = static_cast<int32_t>(0xC000000D);

// Writes little-endian, as Windows lays integers out. The cast to unsigned comes before the shift
// so that a negative time keeps its bit pattern: -1 becomes eight 0xFF bytes.
void put64(std::vector<unsigned char>& bytes, size_t at, int64_t value) {
  for (size_t i = 0; i < 8; ++i) {
    bytes[at + i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
  }
}

// Kernel time includes idle time, as in the system's own counts, so a plausible entry has kernel
// >= idle. The fields are signed because one test feeds in negative times.
struct Entry {
  int64_t idle, kernel, user, dpc, interrupt;
};

// A performance answer: one 48-byte entry per processor, the interrupt count and padding after
// the five times filled with bytes that must not be read as times.
std::vector<unsigned char> performance_answer(const std::vector<Entry>& entries) {
  std::vector<unsigned char> bytes(entries.size() * kProcessorPerformanceBytes, 0xA5);
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = i * kProcessorPerformanceBytes;
    put64(bytes, at + 0x00, entries[i].idle);
    put64(bytes, at + 0x08, entries[i].kernel);
    put64(bytes, at + 0x10, entries[i].user);
    put64(bytes, at + 0x18, entries[i].dpc);
    put64(bytes, at + 0x20, entries[i].interrupt);
  }
  return bytes;
}

// An idle answer: IdleTime, then C1-C3 times and transitions (filled) per 48-byte entry.
std::vector<unsigned char> idle_answer(const std::vector<int64_t>& idle) {
  std::vector<unsigned char> bytes(idle.size() * kProcessorIdleBytes, 0x5A);
  for (size_t i = 0; i < idle.size(); ++i) {
    put64(bytes, i * kProcessorIdleBytes, idle[i]);
  }
  return bytes;
}

// A group of `count` processors whose entries say their group and number in their times.
std::vector<Entry> numbered(uint32_t group, uint32_t count) {
  std::vector<Entry> entries;
  for (uint32_t n = 0; n < count; ++n) {
    // Group 1, processor 3 gets idle 1003 and kernel 10040, so a time read from the wrong entry or
    // group shows as another number. This stays unambiguous while a group has at most 1000
    // processors.
    const int64_t id = group * 1000 + n;
    entries.push_back({id, 10 * id + 10, 1, 0, 0});
  }
  return entries;
}

// Recorded answers per group; every query is noted.
class RecordedAnswers final : public ProcessorAnswerSource {
 public:
  struct Group {
    uint32_t count = 0;
    QueryAnswer performance;
    QueryAnswer idle;
  };
  explicit RecordedAnswers(std::vector<Group> groups) : groups_(std::move(groups)) {}

  uint32_t group_count() override { return static_cast<uint32_t>(groups_.size()); }
  uint32_t processor_count(uint32_t group) override { return groups_.at(group).count; }
  // The query is noted before the answer is looked up, so refused queries are in the log too and
  // their order can be compared. The entries argument does not shape the answer; it is only
  // checked through the log. A group beyond the list makes at() throw, which fails the test.
  QueryAnswer query(ProcessorQuery query, uint32_t group, uint32_t entries) override {
    asked.push_back({query, group, entries});
    const Group& g = groups_.at(group);
    return query == ProcessorQuery::performance ? g.performance : g.idle;
  }

  struct Asked {
    ProcessorQuery query;
    uint32_t group, entries;
    bool operator==(const Asked& o) const {
      return query == o.query && group == o.group && entries == o.entries;
    }
  };
  std::vector<Asked> asked;

 private:
  std::vector<Group> groups_;
};

RecordedAnswers::Group group_of(uint32_t group, uint32_t count, bool idle_given = true) {
  RecordedAnswers::Group g;
  g.count = count;
  g.performance.bytes = performance_answer(numbered(group, count));
  std::vector<int64_t> idle;
  for (uint32_t n = 0; n < count; ++n) {
    // Seven more than the idle time numbered() puts in the performance answer, so the two sources
    // of idle time cannot be confused.
    idle.push_back(group * 1000 + n + 7);
  }
  if (idle_given) {
    g.idle.bytes = idle_answer(idle);
  } else {
    g.idle.status = kInvalidInfoClass;
  }
  return g;
}

TEST(ProcessorAnswers, EveryGroupIsAskedByItsNumberAndEachProcessorNumberedWithinIt) {
  struct Case {
    const char* what;
    std::vector<RecordedAnswers::Group> groups;
    bool ask_idle;
    std::optional<int32_t> idle_refused;
  };
  const Case cases[] = {
      {"one group giving the idle states (Windows)", {group_of(0, 4)}, true, std::nullopt},
      {"one group refusing them (Wine 8 and 10)", {group_of(0, 2, false)}, true, kInvalidInfoClass},
      {"two groups of 64 and 8", {group_of(0, 64), group_of(1, 8)}, true, std::nullopt},
      {"four groups of unequal size",
       {group_of(0, 48), group_of(1, 48), group_of(2, 32), group_of(3, 16)},
       true,
       std::nullopt},
      {"a later group refusing the idle states: none used for any group",
       {group_of(0, 64), group_of(1, 8, false)},
       true,
       kInvalidInfoClass},
      {"idle states not asked for (refused before)",
       {group_of(0, 64), group_of(1, 8)},
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    RecordedAnswers source(c.groups);
    std::optional<int32_t> failed;
    const auto answers = ask_processor_answers(source, c.ask_idle, &failed);
    ASSERT_TRUE(answers) << c.what;
    EXPECT_FALSE(failed) << c.what;
    EXPECT_EQ(answers->idle_refused, c.idle_refused) << c.what;
    // One refusal drops the idle states of every group, including those already received: with
    // groups of 64 and 8 where the second refuses, the first 64 processors lose theirs as well.
    const bool idle_used = c.ask_idle && !c.idle_refused;

    // Rebuilds the log that is expected: for each group the performance query and then the idle
    // one, until a group refuses the latter. Groups of 64 and 8 where the second refuses make four
    // queries; with idle states not asked for they make two.
    std::vector<RecordedAnswers::Asked> expected_asked;
    bool idle_asked = c.ask_idle;
    size_t total = 0;
    for (uint32_t g = 0; g < c.groups.size(); ++g) {
      expected_asked.push_back({ProcessorQuery::performance, g, c.groups[g].count});
      if (idle_asked) {
        expected_asked.push_back({ProcessorQuery::idle, g, c.groups[g].count});
        idle_asked = c.groups[g].idle.status >= 0;  // a refusal is not asked again
      }
      total += c.groups[g].count;
    }
    EXPECT_EQ(source.asked, expected_asked) << c.what;

    const std::vector<ProcessorTimes> processors = processor_times_of(answers->groups);
    ASSERT_EQ(processors.size(), total) << c.what;
    size_t i = 0;
    for (uint32_t g = 0; g < c.groups.size(); ++g) {
      for (uint32_t n = 0; n < c.groups[g].count; ++n, ++i) {
        const ProcessorTimes& p = processors[i];
        const uint64_t id = g * 1000 + n;
        EXPECT_EQ(p.group, g) << c.what;
        EXPECT_EQ(p.number, n) << c.what;
        EXPECT_EQ(p.times.idle, id) << c.what << " " << g << ":" << n;
        EXPECT_EQ(p.times.kernel, 10 * id + 10) << c.what;
        EXPECT_EQ(p.times.user, 1u) << c.what;
        EXPECT_EQ(p.times.dpc, 0u) << c.what;
        EXPECT_EQ(p.idle_states, idle_used ? std::optional<uint64_t>(id + 7) : std::nullopt)
            << c.what << " " << g << ":" << n;
      }
    }
  }
}

TEST(ProcessorAnswers, NothingWithoutGroupsOrWhenAGroupsTimesAreRefused) {
  // A source without groups yields no answers but also no status, as nothing was refused. failed
  // therefore stays empty and can be reused below.
  RecordedAnswers none({});
  std::optional<int32_t> failed;
  EXPECT_FALSE(ask_processor_answers(none, true, &failed));
  EXPECT_FALSE(failed);

  RecordedAnswers::Group refused = group_of(1, 8);
  refused.performance = {kInvalidParameter, {}};
  RecordedAnswers second_refused({group_of(0, 64), refused});
  EXPECT_FALSE(ask_processor_answers(second_refused, true, &failed));
  EXPECT_EQ(failed, kInvalidParameter);
}

TEST(ProcessorAnswers, EntriesAreReadFromTheirBytesOnly) {
  GroupAnswers g;
  g.group = 2;
  g.performance = performance_answer({{5, 20, 3, 2, 1}, {-1, 9, -7, 0, 0}});
  // 96 + 47 = 143 bytes hold two whole 48-byte entries, so the tail must not turn into a third
  // processor.
  g.performance.resize(g.performance.size() + 47, 0xFF);  // less than one more entry
  g.idle = idle_answer({4});                              // fewer entries than processors
  const std::vector<ProcessorTimes> p = processor_times_of({g});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].group, 2u);
  EXPECT_EQ(p[0].times.idle, 5u);
  EXPECT_EQ(p[0].times.kernel, 20u);
  EXPECT_EQ(p[0].times.user, 3u);
  EXPECT_EQ(p[0].times.dpc, 2u);
  EXPECT_EQ(p[0].times.interrupt, 1u);
  EXPECT_EQ(p[0].idle_states, 4u);
  EXPECT_EQ(p[1].number, 1u);
  EXPECT_EQ(p[1].times.idle, 0u);  // a negative count is no count
  EXPECT_EQ(p[1].times.user, 0u);
  // Without an idle entry of its own the second processor reports none, rather than 0, which would
  // read as no idle time at all.
  EXPECT_FALSE(p[1].idle_states);
}

// --- Figures over the answers ---

constexpr uint64_t kSecond = 10'000'000;  // 100 ns units

// One processor's counters as the two queries give them.
struct Counters {
  uint64_t idle, kernel, user;
  std::optional<uint64_t> idle_states;
  uint64_t dpc = 0, interrupt = 0;
};

ProcessorTimes processor_at(uint32_t group, uint32_t number, const Counters& c) {
  ProcessorTimes p;
  p.group = group;
  p.number = number;
  p.times.idle = c.idle;
  p.times.kernel = c.kernel;
  p.times.user = c.user;
  p.times.dpc = c.dpc;
  p.times.interrupt = c.interrupt;
  p.idle_states = c.idle_states;
  return p;
}

// Two absent figures match, but an absent one does not match a number, so "no usage" is kept apart
// from 0 %.
bool near(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() && (!a || std::fabs(*a - *b) < 1e-9);
}

// The report's rows of three cores, read 1 s apart on Windows 11: the times' kernel plus user
// ("total") and the idle states' time. The report gives kernel plus user only; all of it is kernel
// here, which is where the idle time lies.
struct ReportRow {
  uint64_t total_before, total_after, idle_before, idle_after;
};
// In the middle row kernel plus user moved 312,500 while the idle states moved 2,589,349, and
// (312,500 - 2,589,349) / 312,500 is the -728.59 %. Bounded to 312,500, the idle time gives 0 %.
constexpr ReportRow kReport[] = {
    {137425937500, 137428437500, 128166338250, 128168511086},  // 13.08656 %
    {137424375000, 137424687500, 135490648613, 135493237962},  // -728.5916 % when not bounded
    {137424687500, 137427187500, 128425694011, 128427222681},  // 38.8532 %
};

TEST(ProcessorFigures, IdleStatesWhereGivenBoundedByTheIntervalsKernelTime) {
  struct Case {
    const char* what;
    std::vector<Counters> before, after;
    std::vector<std::optional<double>> usage;
    std::optional<double> machine;
  };
  std::vector<Counters> report_before, report_after;
  for (const ReportRow& r : kReport) {
    // The times' own idle count ran ahead with the whole interval, as on Windows 11 22H2.
    report_before.push_back({r.total_before - 1, r.total_before, 0, r.idle_before});
    report_after.push_back({r.total_after - 1, r.total_after, 0, r.idle_after});
  }
  const double core0 = 100.0 * (2500000 - 2172836) / 2500000.0;
  const double core2 = 100.0 * (2500000 - 1528670) / 2500000.0;
  // The machine's share is busy time over the total time of all three cores, not the mean of their
  // percentages: 1,298,494 / 5,312,500 is 24.44 %. The skewed core adds 0 to the top and its
  // 312,500 to the bottom.
  const double report_machine =
      100.0 * ((2500000 - 2172836) + 0 + (2500000 - 1528670)) / (2500000.0 + 312500 + 2500000);
  // Usage is 100 * (1 - idle / (kernel + user)) over the interval. In the first case the idle
  // states' 0.7 s of 1 s leaves 30, where the times' idle would give 0. In the DPC case kernel
  // time moved 10, of which 2 + 3 were DPC and interrupt time, so idle is cut from 50 to 5, and 5
  // of 20 leaves 75. A processor whose idle states went back drops out, so the machine's 75 is the
  // other one's alone. With idle states in one reading only there is no difference to take, and
  // the times' 4 of 20 gives 80.
  const Case cases[] = {
      {"Windows 11 22H2: the times' idle moves with the whole second, the idle states' 0.7 s",
       {{0, 0, 0, 0}},
       {{kSecond, 8 * kSecond / 10, 2 * kSecond / 10, 7 * kSecond / 10}},
       {30.0},
       30.0},
      {"the times' idle stuck while the idle states' moves",
       {{5, 5, 0, 100}},
       {{5, 5 + kSecond, 0, 100 + kSecond / 2}},
       {50.0},
       50.0},
      {"the report's three cores: the skewed one reads 0 % and takes nothing off the others'",
       report_before,
       report_after,
       {core0, 0.0, core2},
       report_machine},
      {"idle bounded by the kernel time without DPC and interrupt time",
       {{0, 0, 0, 0, 0, 0}},
       {{0, 10, 10, 50, 2, 3}},
       {75.0},
       75.0},
      {"idle states gone back: no usage, left out of the machine's",
       {{0, 0, 0, 900}, {0, 0, 0, 0}},
       {{10, 10, 0, 800}, {0, 10, 10, 5}},
       {std::nullopt, 75.0},
       75.0},
      {"idle states in one reading only: the times' idle",
       {{0, 0, 0, std::nullopt}},
       {{4, 10, 10, 9}},
       {80.0},
       80.0},
      {"no kernel or user time moved while the idle states did: no usage",
       {{0, 10, 10, 0}},
       {{0, 10, 10, 5}},
       {std::nullopt},
       std::nullopt},
      {"the times' idle gone back under the idle states: the idle states' figures stand",
       {{100, 100, 0, 0}},
       {{50, 110, 0, 4}},
       {60.0},
       60.0},
  };
  for (const Case& c : cases) {
    std::vector<ProcessorTimes> before, after;
    for (uint32_t i = 0; i < c.before.size(); ++i) {
      before.push_back(processor_at(0, i, c.before[i]));
      after.push_back(processor_at(0, i, c.after[i]));
    }
    const CpuSample cpu = cpu_sample(&before, after, true, true);
    ASSERT_EQ(cpu.processors.size(), c.usage.size()) << c.what;
    for (size_t i = 0; i < c.usage.size(); ++i) {
      EXPECT_TRUE(near(cpu.processors[i].usage, c.usage[i]))
          << c.what << " #" << i << ": " << cpu.processors[i].usage.value_or(-1);
      const ModeShares& m = cpu.processors[i].modes;
      if (m.idle) {
        // Raw kernel time contains idle, DPC and interrupt time, so the kernel share has to be
        // what is left after taking them out; counting one of them twice would push the sum over
        // 100. The other four are read on the strength of idle alone, so the five must be present
        // together.
        EXPECT_NEAR(*m.user + *m.kernel + *m.interrupt + *m.dpc + *m.idle, 100.0, 1e-9) << c.what;
      }
    }
    EXPECT_TRUE(near(cpu.usage, c.machine)) << c.what << ": " << cpu.usage.value_or(-1);
  }
}

TEST(ProcessorFigures, EveryGroupCountedOnceInTheMachinesTotal) {
  struct Case {
    const char* what;
    std::vector<uint32_t> group_sizes;
    uint32_t busy_group;  // all of its processors busy the whole interval, the others idle
  };
  // The machine's expected usage is the busy group's size over all processors: 8 / 72 is 11.1 %,
  // 64 / 72 is 88.9 % and 36 / 144 is 25 %. A group left out or counted twice would shift it.
  const Case cases[] = {
      {"two groups of 64 and 8, the small one busy", {64, 8}, 1},
      {"two groups of 64 and 8, the large one busy", {64, 8}, 0},
      {"four groups of 36", {36, 36, 36, 36}, 2},
  };
  for (const Case& c : cases) {
    std::vector<ProcessorTimes> before, after;
    uint32_t total = 0;
    for (uint32_t g = 0; g < c.group_sizes.size(); ++g) {
      for (uint32_t n = 0; n < c.group_sizes[g]; ++n) {
        const bool busy = g == c.busy_group;
        // The times' idle says idle throughout (the Windows 11 fault); the idle states tell.
        before.push_back(processor_at(g, n, {0, 0, 0, 0}));
        after.push_back(processor_at(g, n, {kSecond, kSecond, 0, busy ? 0 : kSecond}));
      }
      total += c.group_sizes[g];
    }
    const CpuSample cpu = cpu_sample(&before, after, true, true);
    ASSERT_EQ(cpu.processors.size(), total) << c.what;
    std::map<uint32_t, uint32_t> numbers;
    for (const ProcessorSample& p : cpu.processors) {
      ++numbers[p.cpu];
      ASSERT_TRUE(p.usage) << c.what;
      EXPECT_EQ(*p.usage, p.group == c.busy_group ? 100.0 : 0.0) << c.what << " cpu " << p.cpu;
      // Each group owns a block of 64 logical numbers whatever its size: with groups of 36, group
      // 1 starts at 64 and 36 to 63 stay unused. The numbers are unique but need not be
      // consecutive.
      EXPECT_EQ(p.cpu, p.group * 64 + p.number) << c.what;
    }
    EXPECT_EQ(numbers.size(), total) << c.what << ": each logical number once";
    ASSERT_TRUE(cpu.usage) << c.what;
    EXPECT_NEAR(*cpu.usage, 100.0 * c.group_sizes[c.busy_group] / total, 1e-9) << c.what;
    // The seconds follow the idle states too, not the times' idle count.
    const uint32_t busy = c.group_sizes[c.busy_group];
    // The counters start at 0 and cover one second, so the totals in seconds equal numbers of
    // processors: with groups of 64 and 8 and the small one busy, 64 idle and 8 kernel.
    EXPECT_EQ(cpu.seconds.idle, static_cast<double>(total - busy)) << c.what;
    EXPECT_EQ(cpu.seconds.kernel, static_cast<double>(busy)) << c.what;
  }
}

// A monitor's samples one after another, each carrying the reported times on.
std::vector<CpuSample> samples_of(const std::vector<Counters>& readings) {
  std::vector<CpuSample> samples;
  std::vector<ProcessorTimes> before;
  std::vector<ModeTimes> reported;
  for (const Counters& r : readings) {
    const std::vector<ProcessorTimes> after = {processor_at(0, 0, r)};
    // A vector of its own, because cpu_sample is handed both reported and next in one call; only
    // afterwards does next take the place of reported.
    std::vector<ModeTimes> next;
    samples.push_back(cpu_sample(before.empty() ? nullptr : &before, after, true, true,
                                 before.empty() ? nullptr : &reported, &next));
    before = after;
    reported = std::move(next);
  }
  return samples;
}

TEST(ProcessorFigures, CumulativeSecondsOnlyGrowAndMoveByTheShares) {
  struct Case {
    const char* what;
    std::vector<Counters> readings;
    std::vector<double> idle, kernel;  // reported seconds after each reading, in 100 ns units
  };
  // In the first case reading 1 splits the kernel's 1000 into 600 idle and 400 busy. At reading 2
  // the idle states moved 50 but the kernel time did not, so the idle time is bounded to 0 and
  // both figures stand; taking 1000 - 650 instead would let kernel fall to 350. Reading 3 adds 150
  // of the 156 to idle and 6 to kernel, and reading 4 moves user time only.
  const Case cases[] = {
      {"Windows 11: the idle states count past the kernel time's last tick, then it ticks",
       {{50000, 1000, 0, 600},
        {50000, 1000, 0, 650},
        {50100, 1156, 0, 800},
        {50100, 1156, 100, 800}},
       {600, 600, 750, 750},
       {400, 400, 406, 406}},
      {"the times alone (Wine): the processor's own counts, unchanged",
       {{600, 1000, 0, std::nullopt}, {650, 1050, 5, std::nullopt}, {800, 1206, 5, std::nullopt}},
       {600, 650, 800},
       {400, 400, 406}},
  };
  for (const Case& c : cases) {
    const std::vector<CpuSample> samples = samples_of(c.readings);
    for (size_t i = 0; i < samples.size(); ++i) {
      const ModeSeconds& s = samples[i].processors.at(0).seconds;
      EXPECT_EQ(*s.idle, c.idle[i] / kSecond) << c.what << " #" << i;
      EXPECT_EQ(*s.kernel, c.kernel[i] / kSecond) << c.what << " #" << i;
      EXPECT_EQ(*samples[i].seconds.idle, *s.idle) << c.what << " #" << i;
    }
  }
}

}  // namespace
}  // namespace norvane::monitor
