#include "gpu/gpu_process_counters.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace norvane::gpu {
namespace {

// "pid_<decimal>_" taken from the front of `text`; the decimal fits 32 bits and has no sign.
std::optional<uint32_t> take_pid(std::string_view& text) {
  constexpr std::string_view kPid = "pid_";
  if (text.substr(0, kPid.size()) != kPid) {
    return std::nullopt;
  }
  const size_t end = text.find('_', kPid.size());
  if (end == std::string_view::npos || end == kPid.size() || end - kPid.size() > 10) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : text.substr(kPid.size(), end - kPid.size())) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) {
    return std::nullopt;
  }
  text.remove_prefix(end + 1);
  return static_cast<uint32_t>(value);
}

using ProcessKey = std::tuple<uint64_t, uint32_t>;                     // adapter luid, pid
using EngineKey = std::tuple<uint64_t, uint32_t, uint32_t, uint32_t>;  // luid, pid, phys, engine

struct Sums {
  std::optional<uint64_t> running;  // 100 ns units, all engines
  std::optional<uint64_t> dedicated, shared;
  std::map<std::tuple<uint32_t, uint32_t>, uint64_t> ran;  // per engine, in the interval
};

void add_to(std::optional<uint64_t>& sum, uint64_t value) {
  sum = sum.value_or(0) + value;
}

void add_memory(std::map<ProcessKey, Sums>& sums, const std::vector<CounterInstanceValue>& list,
                std::optional<uint64_t> Sums::*field) {
  for (const CounterInstanceValue& item : list) {
    if (const auto instance = parse_gpu_process_memory_instance(item.instance)) {
      add_to(sums[{instance->luid, instance->pid}].*field, item.value);
    }
  }
}

}  // namespace

std::optional<GpuProcessMemoryInstance> parse_gpu_process_memory_instance(std::string_view name) {
  std::string_view rest = name;
  const auto pid = take_pid(rest);
  if (!pid) {
    return std::nullopt;
  }
  const auto adapter = parse_gpu_counter_instance(rest);
  if (!adapter || adapter->pid) {
    return std::nullopt;
  }
  return GpuProcessMemoryInstance{*pid, adapter->luid, adapter->physical};
}

std::vector<GpuProcessReading> gpu_process_readings(const std::vector<DxgiAdapter>& adapters,
                                                    const GpuProcessCounterReading* previous,
                                                    const GpuProcessCounterReading& now) {
  std::map<ProcessKey, Sums> sums;
  std::map<std::string_view, uint64_t> before;
  const bool timed = previous != nullptr && now.ticksPerSecond != 0 &&
                     now.ticksPerSecond == previous->ticksPerSecond && now.ticks > previous->ticks;
  if (timed) {
    for (const CounterInstanceValue& engine : previous->engines) {
      before.emplace(engine.instance, engine.value);
    }
  }
  for (const CounterInstanceValue& engine : now.engines) {
    const auto instance = parse_gpu_counter_instance(engine.instance);
    if (!instance || !instance->pid || !instance->engine) {
      continue;
    }
    Sums& process = sums[{instance->luid, *instance->pid}];
    add_to(process.running, engine.value);
    const auto found = before.find(engine.instance);
    if (found != before.end() && engine.value >= found->second) {
      process.ran[{instance->physical, *instance->engine}] += engine.value - found->second;
    }
  }
  add_memory(sums, now.dedicated, &Sums::dedicated);
  add_memory(sums, now.shared, &Sums::shared);

  // In 100 ns units, the running time's own.
  const double interval = timed ? static_cast<double>(now.ticks - previous->ticks) * 1e7 /
                                      static_cast<double>(now.ticksPerSecond)
                                : 0.0;
  std::vector<GpuProcessReading> list;
  for (const DxgiAdapter& adapter : adapters) {
    if (adapter.software) {
      continue;
    }
    // The map is ordered by luid, then pid: this adapter's processes lie together, by pid.
    for (auto it = sums.lower_bound({adapter.luid, 0});
         it != sums.end() && std::get<0>(it->first) == adapter.luid; ++it) {
      const Sums& s = it->second;
      GpuProcessReading reading;
      reading.pid = std::get<1>(it->first);
      reading.adapter = adapter.name;
      if (s.running) {
        reading.engineSeconds = static_cast<double>(*s.running) / 1e7;
      }
      if (!s.ran.empty()) {
        uint64_t busiest = 0;
        for (const auto& [engine, time] : s.ran) {
          busiest = std::max(busiest, time);
        }
        // The counters are sampled a moment before the clock is read: a fully busy engine can
        // come out a little above the interval.
        reading.usage = std::min(static_cast<double>(busiest) / interval * 100.0, 100.0);
      }
      reading.dedicatedBytes = s.dedicated;
      reading.sharedBytes = s.shared;
      list.push_back(std::move(reading));
    }
  }
  return list;
}

}  // namespace norvane::gpu
