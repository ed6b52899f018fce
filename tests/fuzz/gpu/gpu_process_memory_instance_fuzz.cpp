// The names of the "GPU Process Memory" counters' instances: a name that is understood is
// "pid_<n>_" and an adapter's memory name, and reads back the same from the one way of writing it
// (decimal without leading zeros, lower-case hexadecimal). Input: the name's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/fuzz_input.h"
#include "gpu/gpu_process_counters.h"

using norvane::gpu::parse_gpu_counter_instance;
using norvane::gpu::parse_gpu_process_memory_instance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_gpu_process_memory_instance(name);
  if (!parsed) {
    return 0;
  }
  FUZZ_CHECK(name.rfind("pid_", 0) == 0);
  const size_t adapter_at = name.find('_', 4) + 1;
  const auto adapter = parse_gpu_counter_instance(std::string_view(name).substr(adapter_at));
  FUZZ_CHECK(adapter && !adapter->pid && adapter->luid == parsed->luid &&
             adapter->physical == parsed->physical);
  char written[96];
  std::snprintf(written, sizeof written, "pid_%u_luid_0x%x_0x%x_phys_%u", parsed->pid,
                static_cast<unsigned>(parsed->luid >> 32), static_cast<unsigned>(parsed->luid),
                parsed->physical);
  const auto again = parse_gpu_process_memory_instance(written);
  FUZZ_CHECK(again && again->pid == parsed->pid && again->luid == parsed->luid &&
             again->physical == parsed->physical);
  return 0;
}
