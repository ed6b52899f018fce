// The walk of the system's process list over any bytes: an answer of another layout, a truncated
// one, or chain offsets and name addresses that point anywhere must keep every read inside the
// answer (ASan stops the run otherwise) and give no more entries than the bytes can hold, each
// name with no more units than the answer has.
// Input: eight bytes of the answer's address, then the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "host_processor/process_list.h"

using norvane::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint64_t base_address = input.u64();
  // A copy of exactly the answer's size, so that a read past its end is one ASan sees.
  const std::string rest = input.rest_bytes();
  const std::vector<unsigned char> answer(rest.begin(), rest.end());
  const std::vector<norvane::ProcessCounters> processes =
      norvane::walk_process_list(answer.data(), answer.size(), base_address);
  FUZZ_CHECK(processes.size() <= answer.size() / norvane::kProcessListEntryBytes);
  for (const norvane::ProcessCounters& p : processes) {
    // Each unit gives at most three bytes of UTF-8 (a replaced one too; a pair gives four).
    FUZZ_CHECK(p.name.size() <= answer.size() / 2 * 3);
  }
  return 0;
}
