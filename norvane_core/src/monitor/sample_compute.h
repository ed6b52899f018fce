#pragma once
// Pure arithmetic of the monitor: from two readings to a sample. No Windows header; unit-tested
// natively (tests/native/monitor/).
#include <cstdint>
#include <optional>
#include <vector>

#include "common/date_time.h"
#include "monitor/reading.h"
#include "monitor/sample.h"

namespace norvane::monitor {

// The logical number Windows gives a processor: 64 per group, whatever the group's size.
uint32_t logical_processor_number(uint32_t group, uint32_t number);

// Cumulative seconds per mode, kernel without idle, interrupt and DPC time (a kernel count below
// their sum, which a consistent system never gives, counts as 0 kernel seconds).
ModeSeconds mode_seconds(const ModeTimes& times);

// What each counter moved between two readings; nothing when any of them went backwards (a
// restarted or wrapped counter), so that no rate of that interval is ever negative or huge.
std::optional<ModeTimes> times_delta(const ModeTimes& before, const ModeTimes& after);

// What one processor's counters moved between two readings, with the idle time taken from its
// idle states where both readings have them (else from its times), and bounded by the kernel time
// the interval leaves for idle (kernel time without interrupt and DPC time): the two queries are
// not answered at the same instant, and the idle states may have counted a little beyond the
// kernel time read (by up to the time between the two queries, which can be several times a short
// interval's kernel time). Nothing when any counter went backwards.
std::optional<ModeTimes> processor_delta(const ProcessorTimes& before, const ProcessorTimes& after);

// Busy percent and the share of each mode over the moved times: busy = kernel − idle + user over
// kernel + user (kernel includes idle). Nothing when no time moved.
struct UsageFigures {
  std::optional<double> usage;
  ModeShares modes;
};
UsageFigures usage_of(const std::optional<ModeTimes>& delta);

// A processor's cumulative times as a sample reports them when no earlier report is carried on:
// its own, with the idle time of its idle states where given, bounded as a delta's is.
ModeTimes idle_bounded_times(const ProcessorTimes& p);

// Per-processor and machine figures. A processor is matched by its group and number; one new
// since the older reading, or whose counters went backwards, gets no usage and is left out of the
// machine's usage, which covers the processors that have one: their bounded deltas summed, so that
// no processor's skew moves another's share.
//
// The cumulative seconds are carried from sample to sample: the older reading's reported times
// (`before_reported`, in the order of `before`; its own bounded times where none are given) plus
// the bounded delta, written to `after_reported` for the next sample. So every mode's count only
// grows, by what the sample's shares say: a count taken afresh from the two queries would go back
// whenever the idle states counted past the kernel time's last clock tick, and one from the times
// alone would carry Windows 11's wrong idle time. Where the idle states are not given (Wine),
// nothing is bounded and the reported times are the processors' own.
CpuSample cpu_sample(const std::vector<ProcessorTimes>* before,
                     const std::vector<ProcessorTimes>& after, bool after_read,
                     bool interval_positive,
                     const std::vector<ModeTimes>* before_reported = nullptr,
                     std::vector<ModeTimes>* after_reported = nullptr);

MemorySample memory_sample(const MemoryCounters& counters);

// The static figures of one process (no usage, no rates). `io_given` says whether the transfer
// and operation counts are figures the system gives, `page_faults_given` the page faults.
ProcessSample process_entry(const ProcessCounters& counters, bool io_given, bool page_faults_given);

// Every process of `after`, in its order, with its usage and transfer rates where the process was
// in `before` too: same identifier and same start time (an identifier reused by a newer process
// gives none). cpu usage is the process's CPU time over the interval, in percent of one logical
// processor, at most 100 times the list's processors where it knows them. Nothing is computed
// over a zero interval.
std::vector<ProcessSample> process_samples(const ProcessList* before, const ProcessList& after,
                                           double interval_seconds);

// The volumes whose space could be read.
std::vector<VolumeSample> volume_samples(const std::vector<VolumeSpace>& volumes);

// Each interface of `after` with its rates against the same one (index and name) of `before`;
// none for a first reading, a new or re-created interface, or a zero interval.
std::vector<InterfaceSample> interface_samples(const std::vector<InterfaceCounters>* before,
                                               const std::vector<InterfaceCounters>& after,
                                               double interval_seconds);

// The sums over the physical interfaces of `interfaces`.
PhysicalTraffic physical_traffic(const std::vector<InterfaceSample>& interfaces);

// Each disk of `after` with its busy seconds and its rates against the same one of `before`.
std::vector<DiskSample> disk_samples(const std::vector<DiskCounters>* before,
                                     const std::vector<DiskCounters>& after,
                                     double interval_seconds);

// The thermal zones' temperatures (where read), then each GPU's that has one, in the adapters'
// order. Empty where neither the zones were read nor any GPU has a temperature: the system gives
// none.
std::optional<std::vector<TemperatureSample>> temperature_samples(
    const std::optional<std::vector<gpu::CounterInstanceValue>>& thermal_zones,
    const std::vector<gpu::GpuAdapterReading>& gpus);

// The power status and the batteries, in the system's order; empty where the status was not read.
std::optional<PowerSample> power_sample(const std::optional<sensors::PowerStatusAnswer>& status,
                                        const std::vector<sensors::BatteryAnswer>& batteries);

// Seconds from `before` to `after` on the monotonic clock; 0 when the clock did not move forward.
double interval_seconds(int64_t before_ns, int64_t after_ns);

// The least time a monitor's first sample covers, counted from its baseline reading: a sample
// asked for at once would cover a few milliseconds, in which a processor's times move by zero or
// one clock tick (10 ms under Wine, 15.6 ms on Windows) and every per-processor figure reads 0,
// 50 or 100 %. The window getCpuInfo measures its load over.
constexpr int64_t kFirstSampleLeastNs = 200'000'000;

// How long the first sample's reading waits so that it covers kFirstSampleLeastNs since the
// baseline; 0 once that time has passed (and when the clock went back).
int64_t first_sample_wait_ns(int64_t baseline_ns, int64_t now_ns);

// The sample from an older reading (none for a first one: figures without usage or rates) and a
// newer one, into which it writes the processors' reported times for the sample after it. It
// gives the parts of the newer reading (`after.parts`) and computes nothing of the others.
Sample sample_from(const Reading* before, Reading& after);

// The snapshot's process entries, static figures only.
std::vector<ProcessSample> process_entries(const ProcessList& list);

// The process with identifier `pid` in the snapshot, or nothing.
std::optional<ProcessSample> process_entry_of(const ProcessList& list, uint32_t pid);

// The instant of a FILETIME count (100 ns units since 1601) at or after 1970, to the 100 ns.
DateTime date_time_from_filetime(int64_t filetime);

// When the volume list (names, labels, file systems) is read again: at the first reading and
// then every kVolumeNamesLifetimeNs, so that a drive added or removed shows within that time
// while a reading asks only for the space.
constexpr int64_t kVolumeNamesLifetimeNs = 10'000'000'000;
bool volume_names_due(std::optional<int64_t> names_read_ns, int64_t now_ns);

}  // namespace norvane::monitor
