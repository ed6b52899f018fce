/*
 * Turns two readings of the system's counters into one sample, by arithmetic on values already
 * read. sample_from drives it: it works out the interval, then hands each wanted part's older and
 * newer counters to that part's function, with a null older side when there is nothing to compare
 * against. Figures that need a difference stay unset when a counter went backwards or no time
 * passed, while cumulative ones come from the newer reading. Processor times are the exception,
 * since they are carried on through processors_reported in the reading. The newer reading must
 * therefore be kept and passed as the older one next time, or the carried counts start again from
 * the processors' own times.
 */
#include "monitor/sample_compute.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "common/date_time.h"
#include "host_processor/memory_compute.h"
#include "sensors/thermal_zones.h"

namespace norvane::monitor {
namespace {

constexpr double kUnitsPerSecond = 1e7;  // 100 ns units

double seconds_of(uint64_t units) {
  return static_cast<double>(units) / kUnitsPerSecond;
}

// The caller must rule out a zero whole, as usage_of does: 0/0 gives NaN, which the clamp does not
// catch. The clamp matters where one mode moved further than kernel plus user did.
double percent(uint64_t part, uint64_t whole) {
  return std::clamp(static_cast<double>(part) / static_cast<double>(whole) * 100.0, 0.0, 100.0);
}

// Kernel time alone: what remains of the kernel count after idle, interrupt and DPC time.
uint64_t kernel_only(const ModeTimes& t) {
  const uint64_t others = t.idle + t.interrupt + t.dpc;
  // The counts are unsigned, so the comparison has to come before the subtraction or a small
  // excess would wrap to a huge time. With kernel 100, idle 70, interrupt 5 and DPC 5 this gives
  // 20, and idle_room gives 90.
  return t.kernel > others ? t.kernel - others : 0;
}

// The kernel time that can have been idle: all of it but interrupt and DPC time.
uint64_t idle_room(const ModeTimes& t) {
  const uint64_t others = t.interrupt + t.dpc;
  return t.kernel > others ? t.kernel - others : 0;
}

void add(ModeTimes& sum, const ModeTimes& t) {
  sum.idle += t.idle;
  sum.kernel += t.kernel;
  sum.user += t.user;
  sum.dpc += t.dpc;
  sum.interrupt += t.interrupt;
}

// An unchanged counter is a true rate of 0, while one that went back gives no rate. Moving from
// 1000 to 4000 over 2 seconds gives 1500.
std::optional<double> per_second(uint64_t before, uint64_t after, double interval) {
  if (after < before || interval <= 0) {
    return std::nullopt;
  }
  return static_cast<double>(after - before) / interval;
}

}  // namespace

// Processor 3 of group 1 becomes 67. Numbers stay distinct across groups as long as `number` is
// below 64, which cpu_sample needs because it uses them as map keys.
uint32_t logical_processor_number(uint32_t group, uint32_t number) {
  return group * 64 + number;
}

ModeSeconds mode_seconds(const ModeTimes& t) {
  ModeSeconds s;
  s.user = seconds_of(t.user);
  s.kernel = seconds_of(kernel_only(t));
  s.interrupt = seconds_of(t.interrupt);
  s.dpc = seconds_of(t.dpc);
  s.idle = seconds_of(t.idle);
  return s;
}

std::optional<ModeTimes> times_delta(const ModeTimes& before, const ModeTimes& after) {
  // One counter going back discards the whole delta, since shares worked out from the remaining
  // modes would not add up. Equal counts pass and give 0.
  if (after.idle < before.idle || after.kernel < before.kernel || after.user < before.user ||
      after.dpc < before.dpc || after.interrupt < before.interrupt) {
    return std::nullopt;
  }
  ModeTimes d;
  d.idle = after.idle - before.idle;
  d.kernel = after.kernel - before.kernel;
  d.user = after.user - before.user;
  d.dpc = after.dpc - before.dpc;
  d.interrupt = after.interrupt - before.interrupt;
  return d;
}

std::optional<ModeTimes> processor_delta(const ProcessorTimes& before,
                                         const ProcessorTimes& after) {
  ModeTimes from = before.times;
  ModeTimes to = after.times;
  // Both ends must come from the same counter: an idle-state count minus the times' own idle count
  // would be the difference of two unrelated totals.
  if (before.idle_states && after.idle_states) {
    // The times' own idle count is then not used at all, whichever way it moved.
    from.idle = *before.idle_states;
    to.idle = *after.idle_states;
  }
  std::optional<ModeTimes> d = times_delta(from, to);
  if (!d) {
    return d;
  }
  // The bound goes on the difference, not on the two readings. If kernel moved 100, interrupt 5,
  // DPC 5 and the idle states 95, idle becomes 90 and kernel_only then gives 0.
  d->idle = std::min(d->idle, idle_room(*d));
  return d;
}

UsageFigures usage_of(const std::optional<ModeTimes>& delta) {
  UsageFigures figures;
  if (!delta) {
    return figures;
  }
  // Idle, interrupt and DPC time are already inside the kernel count, so adding them here would
  // count them twice. With kernel 80, of which 60 idle, and user 20, the total is 100, usage 40 %
  // and the kernel share 20 %.
  const uint64_t total = delta->kernel + delta->user;
  if (total == 0) {
    return figures;
  }
  // Keeps `total - idle` from wrapping when a caller passes a delta that processor_delta has not
  // bounded.
  const uint64_t idle = std::min(delta->idle, total);
  figures.usage = percent(total - idle, total);
  figures.modes.user = percent(delta->user, total);
  figures.modes.kernel = percent(kernel_only(*delta), total);
  figures.modes.interrupt = percent(delta->interrupt, total);
  figures.modes.dpc = percent(delta->dpc, total);
  figures.modes.idle = percent(idle, total);
  return figures;
}

ModeTimes idle_bounded_times(const ProcessorTimes& p) {
  ModeTimes t = p.times;
  // The idle states replace the times' own idle count where present, and the bound applies to
  // either one. This is the starting point that cpu_sample adds later deltas to.
  t.idle = std::min(p.idle_states.value_or(t.idle), idle_room(t));
  return t;
}

CpuSample cpu_sample(const std::vector<ProcessorTimes>* before,
                     const std::vector<ProcessorTimes>& after, bool after_read,
                     bool interval_positive, const std::vector<ModeTimes>* before_reported,
                     std::vector<ModeTimes>* after_reported) {
  CpuSample cpu;
  std::vector<ModeTimes> reported;
  // A failed read leaves no reported times behind, so the next sample cannot carry on from stale
  // ones.
  if (!after_read) {
    if (after_reported != nullptr) {
      after_reported->clear();
    }
    return cpu;
  }
  struct Earlier {
    const ProcessorTimes* times;
    const ModeTimes* reported;  // null: none carried, its own are used
  };
  std::map<uint32_t, Earlier> earlier;
  if (before != nullptr) {
    // Reported times are paired with `before` by index, so a list of another length cannot be
    // trusted for any entry, and every processor falls back to its own bounded times.
    const bool carried = before_reported != nullptr && before_reported->size() == before->size();
    for (size_t i = 0; i < before->size(); ++i) {
      const ProcessorTimes& p = (*before)[i];
      // The map holds pointers into the caller's vectors, which must stay unchanged during the
      // call. If a number appears twice, emplace keeps the first entry.
      earlier.emplace(logical_processor_number(p.group, p.number),
                      Earlier{&p, carried ? &(*before_reported)[i] : nullptr});
    }
  }
  ModeTimes machine_delta;
  ModeTimes machine_reported;
  bool any_delta = false;
  for (const ProcessorTimes& p : after) {
    ProcessorSample s;
    s.cpu = logical_processor_number(p.group, p.number);
    s.group = p.group;
    s.number = p.number;
    const auto found = earlier.find(s.cpu);
    std::optional<ModeTimes> delta;
    if (found != earlier.end()) {
      delta = processor_delta(*found->second.times, p);
    }
    // Without a delta the count starts from this reading's own times. With one, it continues from
    // what was last reported: a reported idle of 500 and a delta of 90 give 590, whatever the raw
    // counter says.
    ModeTimes carried = idle_bounded_times(p);
    if (delta) {
      carried = found->second.reported != nullptr ? *found->second.reported
                                                  : idle_bounded_times(*found->second.times);
      add(carried, *delta);
    }
    s.seconds = mode_seconds(carried);
    add(machine_reported, carried);
    reported.push_back(carried);
    // A zero interval stops only the percentages. The carried seconds above have already advanced
    // by the delta, so no counted time is lost to the next sample.
    if (interval_positive && delta) {
      const UsageFigures figures = usage_of(delta);
      s.usage = figures.usage;
      s.modes = figures.modes;
      // Summing the deltas weights each processor by the time it moved. Two processors that each
      // moved 100, one fully idle and one idle for 50, give 25 % for the machine.
      add(machine_delta, *delta);
      any_delta = true;
    }
    cpu.processors.push_back(s);
  }
  // The machine's seconds cover every processor of the newer reading, including those left out of
  // its usage.
  cpu.seconds = mode_seconds(machine_reported);
  if (any_delta) {
    const UsageFigures figures = usage_of(machine_delta);
    cpu.usage = figures.usage;
    cpu.modes = figures.modes;
  }
  // Written only at the end, from a list in the order of `after`, which is the order the index
  // pairing of the next call relies on.
  if (after_reported != nullptr) {
    *after_reported = std::move(reported);
  }
  return cpu;
}

MemorySample memory_sample(const MemoryCounters& counters) {
  MemorySample m;
  m.total = counters.physical.total;
  // Bounding the available bytes by the total keeps the unsigned subtraction for `used` from
  // wrapping.
  m.available = std::min(counters.physical.available, counters.physical.total);
  m.used = m.total - m.available;
  if (counters.commit) {
    const CommitPages& c = *counters.commit;
    // Saturating like the swap arithmetic: a page count times the page size beyond 64 bits is
    // not a figure any system gives, but must not wrap.
    const auto bytes = [&](uint64_t pages) {
      // The zero check protects the division; a page size of 0 then gives 0 bytes.
      return c.page_size != 0 && pages > UINT64_MAX / c.page_size ? UINT64_MAX
                                                                  : pages * c.page_size;
    };
    m.commit_total = bytes(c.commit_total);
    m.commit_limit = bytes(c.commit_limit);
  }
  const SwapBytes swap = swap_bytes(counters.commit);
  // A swap total below kBytesPerMb leaves all three swap fields unset rather than reporting a tiny
  // figure.
  if (swap.total >= kBytesPerMb) {
    m.swap_total = swap.total;
    m.swap_used = std::min(swap.used, swap.total);
    m.swap_free = swap.total - *m.swap_used;
  }
  return m;
}

ProcessSample process_entry(const ProcessCounters& c, bool io_given, bool page_faults_given) {
  ProcessSample s;
  s.pid = c.pid;
  s.parent_pid = c.parent_pid;
  // The idle process has no image; Windows's own tools show it under this name.
  s.name = c.name.empty() && c.pid == 0 ? "System Idle Process" : c.name;
  // A creation time before 1970, such as 0, leaves the start time unset.
  if (c.create_time >= kFileTimeAtUnixEpoch) {
    s.start_time = c.create_time;
  }
  s.user_seconds = seconds_of(c.user_time);
  // Taken as it is: unlike a processor's kernel count in mode_seconds, nothing is subtracted from
  // it.
  s.kernel_seconds = seconds_of(c.kernel_time);
  s.working_set = c.working_set;
  s.private_bytes = c.private_bytes;
  s.handles = c.handles;
  s.threads = c.threads;
  // When the flag is off the fields stay unset, so a count the system does not give cannot be
  // mistaken for a real 0.
  if (io_given) {
    s.read_bytes = c.read_transfer;
    s.write_bytes = c.write_transfer;
    s.other_bytes = c.other_transfer;
    s.read_operations = c.read_operations;
    s.write_operations = c.write_operations;
    s.other_operations = c.other_operations;
  }
  if (page_faults_given) {
    s.page_faults = c.page_faults;
  }
  return s;
}

std::vector<ProcessSample> process_samples(const ProcessList* before, const ProcessList& after,
                                           double interval) {
  std::unordered_map<uint32_t, const ProcessCounters*> earlier;
  // If any of these fails the map stays empty, no process finds an earlier entry and the result
  // holds static figures only. This also keeps the division by `interval` below from ever seeing
  // zero.
  if (before != nullptr && before->read && interval > 0) {
    earlier.reserve(before->processes.size());
    for (const ProcessCounters& p : before->processes) {
      earlier.emplace(p.pid, &p);
    }
  }
  // Both lists must give the transfer counts, or a rate would be measured from a count that was
  // never read.
  const bool io_rates = before != nullptr && before->io_given && after.io_given;
  std::vector<ProcessSample> samples;
  samples.reserve(after.processes.size());
  for (const ProcessCounters& p : after.processes) {
    ProcessSample s = process_entry(p, after.io_given, after.page_faults_given);
    const auto found = earlier.find(p.pid);
    if (found != earlier.end() && found->second->create_time == p.create_time) {
      const ProcessCounters& old = *found->second;
      const uint64_t cpu_before = old.user_time + old.kernel_time;
      const uint64_t cpu_after = p.user_time + p.kernel_time;
      // User and kernel time are compared as one sum, and a sum that went back leaves the usage
      // unset. 1.5 seconds of CPU time over a 1 second interval gives 150, so a value above 100 is
      // normal for a process with several busy threads.
      if (cpu_after >= cpu_before) {
        s.cpu_usage = seconds_of(cpu_after - cpu_before) / interval * 100.0;
        // Windows advances a process's times by whole clock ticks (15.6 ms by default), so over
        // an interval of a few ticks one busy thread can show several processors' worth; no
        // process uses more than every processor.
        if (after.logical_processors > 0) {
          s.cpu_usage = std::min(*s.cpu_usage, 100.0 * after.logical_processors);
        }
      }
      if (io_rates) {
        s.read_bytes_per_second = per_second(old.read_transfer, p.read_transfer, interval);
        s.write_bytes_per_second = per_second(old.write_transfer, p.write_transfer, interval);
      }
    }
    samples.push_back(std::move(s));
  }
  return samples;
}

std::vector<VolumeSample> volume_samples(const std::vector<VolumeSpace>& volumes) {
  std::vector<VolumeSample> samples;
  for (const VolumeSpace& v : volumes) {
    if (!v.space_read) {
      continue;
    }
    VolumeSample s;
    s.mount = v.mount;
    s.label = v.label;
    s.file_system = v.file_system;
    s.total = v.total;
    // The order matters: `available` is bounded by the free figure already bounded here. A total
    // of 100 with free 120 and available 110 gives 100 for both.
    s.free = std::min(v.free, v.total);
    s.available = std::min(v.available, s.free);
    samples.push_back(std::move(s));
  }
  return samples;
}

std::vector<InterfaceSample> interface_samples(const std::vector<InterfaceCounters>* before,
                                               const std::vector<InterfaceCounters>& after,
                                               double interval) {
  // The rates are read by index below, so they have to come back in the order of `after`. An entry
  // past their end gets empty rates instead of an out-of-range read.
  const std::vector<InterfaceRates> rates = match_interface_rates(
      before != nullptr ? *before : std::vector<InterfaceCounters>{}, after, interval);
  std::vector<InterfaceSample> samples;
  samples.reserve(after.size());
  for (size_t i = 0; i < after.size(); ++i) {
    samples.push_back(InterfaceSample{after[i], i < rates.size() ? rates[i] : InterfaceRates{}});
  }
  return samples;
}

namespace {

// The sum stays unset until the first known rate arrives, which keeps "no rate known" apart from a
// measured 0. Unknown rates are skipped, so 100, unknown and 50 give 150.
void add_known(std::optional<double>& sum, const std::optional<double>& rate) {
  if (rate) {
    sum = sum.value_or(0.0) + *rate;
  }
}

}  // namespace

PhysicalTraffic physical_traffic(const std::vector<InterfaceSample>& interfaces) {
  PhysicalTraffic traffic;
  for (const InterfaceSample& i : interfaces) {
    if (i.counters.kind != InterfaceKind::Physical) {
      continue;
    }
    ++traffic.interfaces;
    traffic.received_bytes += i.counters.receivedBytes;
    traffic.sent_bytes += i.counters.sentBytes;
    add_known(traffic.received_bytes_per_second, i.rates.receivedBytesPerSecond);
    add_known(traffic.sent_bytes_per_second, i.rates.sentBytesPerSecond);
  }
  return traffic;
}

std::vector<DiskSample> disk_samples(const std::vector<DiskCounters>* before,
                                     const std::vector<DiskCounters>& after, double interval) {
  const std::vector<DiskRates> rates =
      match_disk_rates(before != nullptr ? *before : std::vector<DiskCounters>{}, after, interval);
  std::vector<DiskSample> samples;
  samples.reserve(after.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Busy seconds need the newer reading alone, so a first sample has them even though its rates
    // are empty.
    samples.push_back(DiskSample{after[i], disk_busy_seconds(after[i]),
                                 i < rates.size() ? rates[i] : DiskRates{}});
  }
  return samples;
}

std::optional<std::vector<TemperatureSample>> temperature_samples(
    const std::optional<std::vector<gpu::CounterInstanceValue>>& thermal_zones,
    const std::vector<gpu::GpuAdapterReading>& gpus) {
  std::vector<TemperatureSample> list;
  if (thermal_zones) {
    for (const sensors::ZoneTemperature& zone : sensors::zone_temperatures(*thermal_zones)) {
      list.push_back({zone.name, zone.celsius, "thermalZone"});
    }
  }
  for (const gpu::GpuAdapterReading& g : gpus) {
    if (g.temperature) {
      list.push_back({g.name, *g.temperature, "gpu"});
    }
  }
  // Zones that were read but gave no temperature yield an empty list, not nothing.
  if (!thermal_zones && list.empty()) {
    return std::nullopt;
  }
  return list;
}

std::optional<PowerSample> power_sample(const std::optional<sensors::PowerStatusAnswer>& status,
                                        const std::vector<sensors::BatteryAnswer>& batteries) {
  // Batteries are dropped too when the status is missing, since they are reported only as part of
  // it.
  if (!status) {
    return std::nullopt;
  }
  PowerSample sample;
  sample.status = sensors::power_status_from(*status);
  for (size_t i = 0; i < batteries.size(); ++i) {
    sample.batteries.push_back(sensors::battery_from(batteries[i], i));
  }
  return sample;
}

double interval_seconds(int64_t before_ns, int64_t after_ns) {
  return after_ns > before_ns ? static_cast<double>(after_ns - before_ns) / 1e9 : 0.0;
}

int64_t first_sample_wait_ns(int64_t baseline_ns, int64_t now_ns) {
  // Testing for a clock that went back first keeps the difference from being negative, which would
  // lengthen the wait beyond the full window. With 50 ms gone since the baseline, 150 ms remain.
  if (now_ns < baseline_ns || now_ns - baseline_ns >= kFirstSampleLeastNs) {
    return 0;
  }
  return kFirstSampleLeastNs - (now_ns - baseline_ns);
}

Sample sample_from(const Reading* before, Reading& after) {
  Sample sample;
  sample.parts = after.parts;
  sample.filetime = after.filetime;
  sample.interval =
      before != nullptr ? interval_seconds(before->monotonic_ns, after.monotonic_ns) : 0.0;
  const bool positive = sample.interval > 0;
  const auto wanted = [&](SamplePart part) { return after.parts.has(part); };
  if (wanted(SamplePart::cpu)) {
    // An older reading whose processor query failed counts as no older reading, so the reported
    // times start afresh from the newer one.
    const std::vector<ProcessorTimes>* earlier_processors =
        before != nullptr && before->processors_read ? &before->processors : nullptr;
    sample.cpu = cpu_sample(earlier_processors, after.processors, after.processors_read, positive,
                            earlier_processors != nullptr ? &before->processors_reported : nullptr,
                            &after.processors_reported);
  }
  if (wanted(SamplePart::memory)) {
    sample.memory = memory_sample(after.memory);
  }
  if (wanted(SamplePart::processes)) {
    sample.processes = process_samples(before != nullptr ? &before->process_list : nullptr,
                                       after.process_list, sample.interval);
  }
  if (wanted(SamplePart::volumes)) {
    sample.volumes = volume_samples(after.volumes);
  }
  // The network totals are summed from the interface samples, so asking for either part fills both
  // fields.
  if (wanted(SamplePart::interfaces) || wanted(SamplePart::network)) {
    sample.interfaces = interface_samples(before != nullptr ? &before->interfaces : nullptr,
                                          after.interfaces, sample.interval);
    sample.network = physical_traffic(sample.interfaces);
  }
  if (wanted(SamplePart::disks)) {
    sample.disks =
        disk_samples(before != nullptr ? &before->disks : nullptr, after.disks, sample.interval);
  }
  if (wanted(SamplePart::gpus)) {
    sample.gpus = after.gpus;
  }
  if (wanted(SamplePart::gpuProcesses)) {
    sample.gpu_processes = after.gpu_processes;
  }
  if (wanted(SamplePart::temperatures)) {
    // GPU temperatures come from the reading's own GPU list, so they do not depend on the sample's
    // gpus part being asked for.
    sample.temperatures = temperature_samples(after.thermal_zones, after.gpus);
  }
  if (wanted(SamplePart::power)) {
    sample.power = power_sample(after.power_status, after.batteries);
  }
  return sample;
}

std::vector<ProcessSample> process_entries(const ProcessList& list) {
  // With no older list nothing matches, so the zero interval is never divided by.
  return process_samples(nullptr, list, 0.0);
}

std::optional<ProcessSample> process_entry_of(const ProcessList& list, uint32_t pid) {
  for (const ProcessCounters& p : list.processes) {
    if (p.pid == pid) {
      return process_entry(p, list.io_given, list.page_faults_given);
    }
  }
  return std::nullopt;
}

DateTime date_time_from_filetime(int64_t filetime) {
  // Earlier instants are held at 1970, which keeps the cast to unsigned valid. 15,000,000 units
  // past it split into 1 second and 500,000,000 nanoseconds.
  const int64_t since_1970 = filetime > kFileTimeAtUnixEpoch ? filetime - kFileTimeAtUnixEpoch : 0;
  const int64_t seconds = since_1970 / kFileTimeUnitsPerSecond;
  DateTime t = date_time_from_unix_seconds(static_cast<uint64_t>(seconds));
  t.nanoseconds = static_cast<uint32_t>(since_1970 % kFileTimeUnitsPerSecond) * 100;
  return t;
}

bool volume_names_due(std::optional<int64_t> names_read_ns, int64_t now_ns) {
  // A clock that went back counts as due; otherwise the names would stay unread until it had
  // caught up and the lifetime had passed again.
  return !names_read_ns || now_ns - *names_read_ns >= kVolumeNamesLifetimeNs ||
         now_ns < *names_read_ns;
}

}  // namespace norvane::monitor
