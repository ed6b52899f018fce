#include "gpu/gpu_engine_counters.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace norvane::gpu {
namespace {

// Takes `word` and the underscore after it from the front of `text`.
bool take_word(std::string_view& text, std::string_view word) {
  if (text.size() <= word.size() || text.substr(0, word.size()) != word ||
      text[word.size()] != '_') {
    return false;
  }
  text.remove_prefix(word.size() + 1);
  return true;
}

// The text up to the next underscore (or the end), taken from the front along with the
// underscore.
std::string_view take_field(std::string_view& text) {
  const size_t end = text.find('_');
  const std::string_view field = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return field;
}

std::optional<uint32_t> decimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> hexadecimal(std::string_view text) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (const char c : text.substr(2)) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

// "luid_0x<high>_0x<low>_phys_<n>", taken from the front.
bool take_adapter(std::string_view& text, GpuCounterInstance& instance) {
  if (!take_word(text, "luid")) {
    return false;
  }
  const auto high = hexadecimal(take_field(text));
  const auto low = hexadecimal(take_field(text));
  if (!high || !low || !take_word(text, "phys")) {
    return false;
  }
  const auto physical = decimal(take_field(text));
  if (!physical) {
    return false;
  }
  instance.luid = static_cast<uint64_t>(*high) << 32 | *low;
  instance.physical = *physical;
  return true;
}

using EngineKey = std::tuple<uint32_t, uint32_t>;  // physical adapter, engine

}  // namespace

std::optional<GpuCounterInstance> parse_gpu_counter_instance(std::string_view name) {
  GpuCounterInstance instance;
  std::string_view text = name;
  if (take_word(text, "pid")) {
    instance.pid = decimal(take_field(text));
    if (!instance.pid || !take_adapter(text, instance) || !take_word(text, "eng")) {
      return std::nullopt;
    }
    instance.engine = decimal(take_field(text));
    if (!instance.engine || !take_word(text, "engtype")) {
      return std::nullopt;
    }
    instance.engineType = std::string(text);
    return instance;
  }
  // The adapter form: take_adapter must have used the whole name. An adapter name ending in
  // "_phys_0" leaves nothing; the last field then runs to the end.
  text = name;
  if (!take_adapter(text, instance) || !text.empty() || name.back() == '_') {
    return std::nullopt;
  }
  return instance;
}

std::optional<double> gpu_engine_usage(const GpuCounterReading& previous,
                                       const GpuCounterReading& now, uint64_t luid) {
  if (now.ticksPerSecond == 0 || now.ticksPerSecond != previous.ticksPerSecond ||
      now.ticks <= previous.ticks) {
    return std::nullopt;
  }
  // In 100 ns units, the running time's own.
  const double interval = static_cast<double>(now.ticks - previous.ticks) * 1e7 /
                          static_cast<double>(now.ticksPerSecond);
  std::map<std::string_view, uint64_t> before;
  for (const auto& engine : previous.engines) {
    before.emplace(engine.instance, engine.runningTime);
  }
  std::map<EngineKey, uint64_t> ran;  // per engine: its running time in the interval, all pids
  for (const auto& engine : now.engines) {
    const auto instance = parse_gpu_counter_instance(engine.instance);
    const auto found = before.find(engine.instance);
    if (!instance || !instance->engine || instance->luid != luid || found == before.end() ||
        engine.runningTime < found->second) {
      continue;
    }
    ran[{instance->physical, *instance->engine}] += engine.runningTime - found->second;
  }
  if (ran.empty()) {
    return std::nullopt;
  }
  uint64_t busiest = 0;
  for (const auto& [key, time] : ran) {
    busiest = std::max(busiest, time);
  }
  // The counters are sampled a moment before the clock is read, and processes' times are summed:
  // a fully busy engine can come out a little above the interval.
  return std::min(static_cast<double>(busiest) / interval * 100.0, 100.0);
}

std::vector<GpuAdapterReading> gpu_adapters_from_counters(
    const std::vector<DxgiAdapter>& adapters, const std::optional<GpuCounterReading>& previous,
    const GpuCounterReading& now) {
  std::set<uint64_t> counted;  // adapters with any instance in `now`
  std::map<uint64_t, uint64_t> used;
  for (const auto& engine : now.engines) {
    const auto instance = parse_gpu_counter_instance(engine.instance);
    if (instance && instance->engine) {
      counted.insert(instance->luid);
    }
  }
  for (const auto& memory : now.memory) {
    const auto instance = parse_gpu_counter_instance(memory.instance);
    if (instance && !instance->engine) {
      counted.insert(instance->luid);
      used[instance->luid] += memory.dedicatedUsage;
    }
  }
  std::vector<GpuAdapterReading> list;
  for (const DxgiAdapter& adapter : adapters) {
    if (adapter.software || counted.count(adapter.luid) == 0) {
      continue;
    }
    GpuAdapterReading reading;
    reading.name = adapter.name;
    if (adapter.dedicatedMemory != 0) {
      reading.memoryTotal = adapter.dedicatedMemory;
    }
    if (const auto found = used.find(adapter.luid); found != used.end()) {
      reading.memoryUsed = found->second;
    }
    if (previous) {
      reading.usage = gpu_engine_usage(*previous, now, adapter.luid);
    }
    list.push_back(std::move(reading));
  }
  return list;
}

}  // namespace norvane::gpu
