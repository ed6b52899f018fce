/*
 * Gathers the raw answer bytes of each processor group, then decodes them in a second pass that
 * makes no queries. A failed performance query discards the whole result, while a refused idle
 * query costs only the idle-state times. Processor numbers come from entry positions, so the bytes
 * must stay as the source returned them.
 */
#include "monitor/processor_answers.h"

#include "common/little_endian.h"

namespace norvane::monitor {
namespace {

// Offsets in one performance entry.
namespace offset {
constexpr size_t kIdleTime = 0x00;
constexpr size_t kKernelTime = 0x08;
constexpr size_t kUserTime = 0x10;
constexpr size_t kDpcTime = 0x18;
constexpr size_t kInterruptTime = 0x20;
}  // namespace offset
// In one idle entry.
constexpr size_t kIdleStatesTime = 0x00;

}  // namespace

std::optional<ProcessorAnswers> ask_processor_answers(ProcessorAnswerSource& source, bool ask_idle,
                                                      std::optional<int32_t>* failed) {
  const uint32_t groups = source.group_count();
  // `failed` stays untouched here, which lets the caller tell a missing group count from a refused
  // query.
  if (groups == 0) {
    return std::nullopt;
  }
  ProcessorAnswers answers;
  bool idle_wanted = ask_idle;
  for (uint32_t group = 0; group < groups; ++group) {
    const uint32_t count = source.processor_count(group);
    GroupAnswers g;
    g.group = group;
    QueryAnswer performance = source.query(ProcessorQuery::performance, group, count);
    if (performance.status < 0) {
      if (failed != nullptr) {
        *failed = performance.status;
      }
      return std::nullopt;
    }
    g.performance = std::move(performance.bytes);
    if (idle_wanted) {
      QueryAnswer idle = source.query(ProcessorQuery::idle, group, count);
      if (idle.status < 0) {
        answers.idle_refused = idle.status;
        // Later groups are no longer asked for idle times, but their performance queries still
        // run.
        idle_wanted = false;
      } else {
        g.idle = std::move(idle.bytes);
      }
    }
    answers.groups.push_back(std::move(g));
  }
  // If group 1 refuses, group 0 already holds idle bytes; dropping them keeps the groups on the
  // same counters.
  if (answers.idle_refused) {
    for (GroupAnswers& g : answers.groups) {
      g.idle.reset();
    }
  }
  return answers;
}

std::vector<ProcessorTimes> processor_times_of(const std::vector<GroupAnswers>& groups) {
  std::vector<ProcessorTimes> processors;
  for (const GroupAnswers& g : groups) {
    // Integer division drops a partial entry: 100 bytes give 2 processors, and the last 4 bytes
    // are never read.
    const size_t count = g.performance.size() / kProcessorPerformanceBytes;
    const size_t idle_count = g.idle ? g.idle->size() / kProcessorIdleBytes : 0;
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* entry = g.performance.data() + i * kProcessorPerformanceBytes;
      ProcessorTimes p;
      p.group = g.group;
      p.number = static_cast<uint32_t>(i);
      p.times.idle = count_at(entry + offset::kIdleTime);
      p.times.kernel = count_at(entry + offset::kKernelTime);
      p.times.user = count_at(entry + offset::kUserTime);
      p.times.dpc = count_at(entry + offset::kDpcTime);
      p.times.interrupt = count_at(entry + offset::kInterruptTime);
      // idle_count is 0 without an idle answer, so this test also guards the dereference of
      // g.idle.
      if (i < idle_count) {
        // ULONGLONG, but a count beyond the signed range is no more a time than a negative one.
        p.idle_states = count_at(g.idle->data() + i * kProcessorIdleBytes + kIdleStatesTime);
      }
      processors.push_back(p);
    }
  }
  return processors;
}

}  // namespace norvane::monitor
