// The names of the GPU performance counters' instances, as PDH lists them. Two checks, chosen by
// the first byte's low bit:
//  - any text: a name that is understood reads back the same from the one way of writing it
//    (lower-case hexadecimal, no leading zeros), and an engine's type is the end of the name;
//  - a name written from fields (an engine or an adapter, leading zeros, hexadecimal digits in
//    either case, "0x" or "0X", any bytes as the engine type): read back as exactly those fields.
// Input: that byte, then the text, or the fields as FuzzInput reads them and the type's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/fuzz_input.h"
#include "gpu/gpu_engine_counters.h"

using norvane::fuzz::FuzzInput;
using norvane::gpu::GpuCounterInstance;
using norvane::gpu::parse_gpu_counter_instance;

namespace {

std::string hexadecimal(uint32_t value, size_t zeros, bool upper, bool upper_x) {
  char digits[16];
  std::snprintf(digits, sizeof digits, upper ? "%X" : "%x", static_cast<unsigned>(value));
  return std::string(upper_x ? "0X" : "0x") + std::string(zeros, '0') + digits;
}

std::string decimal(uint32_t value, size_t zeros) {
  return std::string(zeros, '0') + std::to_string(value);
}

std::string canonical(const GpuCounterInstance& i) {
  const std::string adapter = "luid_" +
                              hexadecimal(static_cast<uint32_t>(i.luid >> 32), 0, false, false) +
                              "_" + hexadecimal(static_cast<uint32_t>(i.luid), 0, false, false) +
                              "_phys_" + decimal(i.physical, 0);
  if (!i.pid) {
    return adapter;
  }
  return "pid_" + decimal(*i.pid, 0) + "_" + adapter + "_eng_" + decimal(*i.engine, 0) +
         "_engtype_" + i.engineType;
}

bool same(const GpuCounterInstance& a, const GpuCounterInstance& b) {
  return a.luid == b.luid && a.physical == b.physical && a.pid == b.pid && a.engine == b.engine &&
         a.engineType == b.engineType;
}

size_t hex_digits(uint32_t value) {
  size_t n = 1;
  while ((value >>= 4) != 0) {
    ++n;
  }
  return n;
}

// Leading zeros that keep a field within its width: eight hexadecimal digits, ten decimal ones.
size_t zeros_within(size_t wanted, size_t digits, size_t width) {
  return digits + wanted > width ? width - digits : wanted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  if (!input.flag()) {
    const std::string name = input.rest_bytes();
    const auto parsed = parse_gpu_counter_instance(name);
    if (!parsed) {
      return 0;
    }
    FUZZ_CHECK(parsed->pid.has_value() == parsed->engine.has_value());
    FUZZ_CHECK(name.rfind(parsed->pid ? "pid_" : "luid_", 0) == 0);
    if (parsed->pid) {
      const std::string tail = "_engtype_" + parsed->engineType;
      FUZZ_CHECK(name.size() >= tail.size() &&
                 name.compare(name.size() - tail.size(), tail.size(), tail) == 0);
    } else {
      FUZZ_CHECK(parsed->engineType.empty());
    }
    const auto again = parse_gpu_counter_instance(canonical(*parsed));
    FUZZ_CHECK(again && same(*again, *parsed));
    return 0;
  }

  GpuCounterInstance fields;
  const bool engine = input.flag();
  const uint32_t high = input.u32();
  const uint32_t low = input.u32();
  fields.luid = static_cast<uint64_t>(high) << 32 | low;
  fields.physical = input.u32();
  const uint32_t pid = input.u32();
  const uint32_t eng = input.u32();
  const uint8_t style = input.byte();  // bits 0, 1: upper-case digits; bits 2, 3: "0X"
  const size_t zeros = input.count(9);
  std::string adapter =
      "luid_" + hexadecimal(high, zeros_within(zeros, hex_digits(high), 8), style & 1, style & 4) +
      "_" + hexadecimal(low, zeros_within(zeros, hex_digits(low), 8), style & 2, style & 8) +
      "_phys_" +
      decimal(fields.physical, zeros_within(zeros, std::to_string(fields.physical).size(), 10));
  std::string name = adapter;
  if (engine) {
    fields.pid = pid;
    fields.engine = eng;
    fields.engineType = input.rest_bytes();
    name = "pid_" + decimal(pid, zeros_within(zeros, std::to_string(pid).size(), 10)) + "_" +
           adapter + "_eng_" + decimal(eng, zeros_within(zeros, std::to_string(eng).size(), 10)) +
           "_engtype_" + fields.engineType;
  }
  const auto parsed = parse_gpu_counter_instance(name);
  FUZZ_CHECK(parsed && same(*parsed, fields));
  return 0;
}
