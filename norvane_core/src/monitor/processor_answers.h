#pragma once
// The monitor's processor times, from the system's answers to two per-processor queries, group by
// group: SystemProcessorPerformanceInformation (idle, kernel, user, DPC and interrupt time) and
// SystemProcessorIdleInformation (the idle time the processor's idle states account). Windows 11
// 22H2 and later accumulate the first one's idle time wrongly (it grows far faster than the
// processor idles, and a load computed from it reads far too low); the second one's is right there
// and is used where the system gives it. Wine refuses the second query.
//
// Asking is portable over a source of answers (the Windows one calls ntdll, a test hands recorded
// answers in), and the answers are read from their bytes as Windows lays them out, so that both
// run in native tests without Windows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "monitor/reading.h"

namespace norvane::monitor {

enum class ProcessorQuery { performance, idle };

// The bytes of one entry of each answer on 64-bit Windows (one entry per logical processor).
// Performance: IdleTime, KernelTime, UserTime, DpcTime, InterruptTime (LARGE_INTEGER, 100 ns
// units), InterruptCount (ULONG) and padding. Idle: IdleTime, C1Time, C2Time, C3Time (ULONGLONG,
// 100 ns units), C1Transitions, C2Transitions, C3Transitions and padding (ULONG).
constexpr size_t kProcessorPerformanceBytes = 48;
constexpr size_t kProcessorIdleBytes = 48;

// One answer: the status the system returned (negative: refused) and the bytes it wrote.
struct QueryAnswer {
  int32_t status = 0;
  std::vector<unsigned char> bytes;
};

class ProcessorAnswerSource {
 public:
  virtual ~ProcessorAnswerSource() = default;
  // Active processor groups; 0 when the system did not say.
  virtual uint32_t group_count() = 0;
  // Active logical processors of one group.
  virtual uint32_t processor_count(uint32_t group) = 0;
  // The query for one group, with room for `entries` entries.
  virtual QueryAnswer query(ProcessorQuery query, uint32_t group, uint32_t entries) = 0;
};

// One group's answers. `idle` is empty when the idle-state times are not used.
struct GroupAnswers {
  uint32_t group = 0;
  std::vector<unsigned char> performance;
  std::optional<std::vector<unsigned char>> idle;
};

struct ProcessorAnswers {
  std::vector<GroupAnswers> groups;
  // The status of the idle query a group refused. The idle-state times are then used for no
  // group, so that every processor's figures come from the same counters.
  std::optional<int32_t> idle_refused;
};

// Every active group's answers, asking for the idle-state times only when `ask_idle` says so.
// Nothing when the group count is unknown or a group's performance query fails (a partial list
// would make the machine's total wrong); `failed` then holds that query's status, if any.
std::optional<ProcessorAnswers> ask_processor_answers(ProcessorAnswerSource& source, bool ask_idle,
                                                      std::optional<int32_t>* failed);

// The processors of the answers, by group then number as Windows orders them. A processor's
// number is its entry's place in its group's answer; a trailing part of an answer shorter than an
// entry is ignored, and an idle answer with fewer entries than the performance one leaves the
// processors beyond it without idle-state time.
std::vector<ProcessorTimes> processor_times_of(const std::vector<GroupAnswers>& groups);

}  // namespace norvane::monitor
